// The verifier's report of one mismatching block: the first bus
// difference with both sides' accesses side by side, the registers that
// differ, and the pcs of the last steps replayed with their disassembly.
// Only the first 20 blocks are described; later ones are only counted.
#include <cstdio>

#include "m68k/m68k.h"
#include "verify/verify.h"

namespace {

constexpr uint64_t kReportedMismatches = 20;
constexpr uint64_t kAccessRows = 64;

// Formats one access as direction, width in bits and address=value: a two-byte write of 0x1234 to
// 0x100000 becomes "W16 $100000=1234". The size is held in bytes, hence the factor of 8.
void describe(char* cell, size_t size, const AccessRecord& r) {
    std::snprintf(cell, size, "%s%d $%06X=%X", r.kind ? "W" : "R", r.size * 8, r.addr, r.value);
}

// Builds the 68000 status register word from the separately held flags. Only the interrupt mask is
// masked here, so each flag must be 0 or 1 or it would spill into neighbouring bits. Supervisor
// mode, mask 7 and Z set give 0x2000 | 0x0700 | 0x0004 = 0x2704.
uint16_t packed_sr(const CpuState& s) {
    return static_cast<uint16_t>((s.flag_t << 15) | (s.flag_s << 13) | ((s.int_mask & 7) << 8) | (s.flag_x << 4) |
                                 (s.flag_n << 3) | (s.flag_z << 2) | (s.flag_v << 1) | s.flag_c);
}

}  // namespace

void report_mismatch(uint32_t entry_pc, uint64_t instructions, const CpuState& native, const CpuState& interp,
                     uint64_t steps) {
    // Counted before the limit is tested, so the total keeps rising after the reports stop.
    mismatches += 1;
    if (mismatches > kReportedMismatches) return;
    std::fprintf(stderr, "[verify] MISMATCH in block entered at $%06X (%llu instructions)\n", entry_pc,
                 static_cast<unsigned long long>(instructions));

    if (bus_mismatch) {
        std::fprintf(stderr, "  bus: %s\n", bus_mismatch_text);
        // The two sides may have made different numbers of accesses. The longer list sets the row
        // count and the shorter one leaves its cells blank: 3 native against 5 interpreted gives 5
        // rows.
        const uint64_t longer = replay_record_count > interp_access_count ? replay_record_count : interp_access_count;
        const uint64_t rows = longer < kAccessRows ? longer : kAccessRows;
        for (uint64_t i = 0; i < rows; ++i) {
            char native_cell[48] = "";
            char interp_cell[48] = "";
            if (i < replay_record_count) describe(native_cell, sizeof native_cell, replay_records[i]);
            if (i < interp_access_count) describe(interp_cell, sizeof interp_cell, interp_accesses[i]);
            std::fprintf(stderr, "    native %-24s interp %s\n", native_cell, interp_cell);
        }
    }

    for (int r = 0; r < 8; ++r) {
        if (native.data_regs[r] != interp.data_regs[r])
            std::fprintf(stderr, "  D%d native %08X interp %08X\n", r, native.data_regs[r], interp.data_regs[r]);
        if (native.addr_regs[r] != interp.addr_regs[r])
            std::fprintf(stderr, "  A%d native %08X interp %08X\n", r, native.addr_regs[r], interp.addr_regs[r]);
    }
    if (native.pc != interp.pc) std::fprintf(stderr, "  PC native %06X interp %06X\n", native.pc, interp.pc);
    if (native.other_sp != interp.other_sp)
        std::fprintf(stderr, "  other SP native %08X interp %08X\n", native.other_sp, interp.other_sp);
    // Comparing the packed words also catches a difference in T, S or the interrupt mask.
    const uint16_t native_sr = packed_sr(native);
    const uint16_t interp_sr = packed_sr(interp);
    if (native_sr != interp_sr) std::fprintf(stderr, "  SR native %04X interp %04X (XNZVC)\n", native_sr, interp_sr);

    const uint64_t ring = sizeof replay_pc_ring / sizeof replay_pc_ring[0];
    const uint64_t shown = steps < ring ? steps : ring;
    // Step i lies in slot i % ring, so this prints oldest first. With 8 slots and 10 steps, i runs
    // from 2 to 9; steps 0 and 1 have been overwritten.
    for (uint64_t i = steps - shown; i < steps; ++i) {
        const uint32_t pc = replay_pc_ring[i % ring];
        char text[128];
        m68k_disassemble(text, pc, M68K_CPU_TYPE_68000);
        std::fprintf(stderr, "    %06X  %s\n", pc, text);
    }
}
