// verify_block and the replay side: the block runs natively with its
// accesses logged, then the interpreter re-runs it from the same registers
// against the log. The native result always stands.
#include <cstdio>

#include "m68k/m68k.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "verify/verify.h"

int replay_active;
uint64_t replay_cursor;
int bus_mismatch;
char bus_mismatch_text[256];
uint64_t interp_access_count;
AccessRecord interp_accesses[64];
uint32_t replay_pc_ring[48];
const AccessRecord* replay_records;
uint64_t replay_record_count;

uint64_t blocks_checked;
uint64_t mismatches;

namespace {

// Once the log has failed to grow, blocks run unverified to the end.
bool verification_stopped;

void note_interp_access(int kind, int size, uint32_t address, uint32_t value) {
    // Storing stops after 64 records but the count below goes on, so it can exceed the array, and
    // a reader of interp_accesses must clamp it to 64.
    if (interp_access_count < 64) {
        AccessRecord& r = interp_accesses[interp_access_count];
        r.kind = static_cast<uint8_t>(kind);
        r.size = static_cast<uint8_t>(size);
        r.addr = address;
        r.value = value;
    }
    interp_access_count += 1;
}

// Word accesses use the even address, as every other access path does, so
// an odd word address on both sides is the same access.
inline uint32_t access_address(uint32_t address, int size) {
    // Both masks drop the top byte, the word mask bit 0 too: $FF100001 becomes $100000 for a word
    // and $100001 for a byte.
    return address & (size == 2 ? 0xFFFFFEu : 0xFFFFFFu);
}

const char* kind_name(const AccessRecord& r) { return r.kind ? "write" : "read"; }

bool cpu_states_match(const CpuState& a, const CpuState& b) {
    for (int r = 0; r < 8; ++r)
        if (a.data_regs[r] != b.data_regs[r] || a.addr_regs[r] != b.addr_regs[r]) return false;
    return ((a.pc ^ b.pc) & 0xFFFFFF) == 0 && a.other_sp == b.other_sp && a.flag_x == b.flag_x &&
           a.flag_n == b.flag_n && a.flag_z == b.flag_z && a.flag_v == b.flag_v && a.flag_c == b.flag_c &&
           a.flag_s == b.flag_s && a.int_mask == b.int_mask;
}

}  // namespace

void replay_begin(const AccessRecord* records, uint64_t count) {
    // Only the pointer is kept, so the records must stay in place and unchanged until the replay
    // and any report on it are over.
    replay_records = records;
    replay_record_count = count;
    replay_cursor = 0;
    bus_mismatch = 0;
    bus_mismatch_text[0] = '\0';
    interp_access_count = 0;
    replay_active = 1;
    // Every data access of the replay must reach the callbacks.
    m68k_set_data_pages(nullptr, nullptr);
}

void replay_end() {
    replay_active = 0;
    m68k_set_data_pages(read_pages, write_pages);
}

uint32_t replay_read(uint32_t address, int size) {
    address = access_address(address, size);
    // Noted before matching, so that the access that fails is on record too; its value is not
    // known yet, hence 0.
    note_interp_access(0, size, address, 0);
    if (replay_cursor < replay_record_count) {
        const AccessRecord& r = replay_records[replay_cursor];
        if (r.kind == 0 && r.size == size && r.addr == address) {
            // The cursor moves only on a match. After a mismatch it stays put, and later accesses
            // are compared with that same record.
            replay_cursor += 1;
            return r.value;
        }
    }
    // Later failures are mostly consequences of the first, so they leave its text alone.
    if (!bus_mismatch) {
        bus_mismatch = 1;
        if (replay_cursor < replay_record_count) {
            const AccessRecord& r = replay_records[replay_cursor];
            std::snprintf(bus_mismatch_text, sizeof bus_mismatch_text,
                          "interpreter read%d $%06X where native did %s%d $%06X", size * 8, address, kind_name(r),
                          r.size * 8, r.addr);
        } else {
            std::snprintf(bus_mismatch_text, sizeof bus_mismatch_text,
                          "interpreter read%d $%06X after native's last access", size * 8, address);
        }
    }
    return 0;
}

void replay_write(uint32_t address, int size, uint32_t value) {
    address = access_address(address, size);
    note_interp_access(1, size, address, value);
    if (replay_cursor < replay_record_count) {
        const AccessRecord& r = replay_records[replay_cursor];
        // All 32 bits of value are compared, so the caller must pass a byte or word with the upper
        // bits clear, as in the log.
        if (r.kind == 1 && r.size == size && r.addr == address && r.value == value) {
            replay_cursor += 1;
            return;
        }
    }
    if (!bus_mismatch) {
        bus_mismatch = 1;
        if (replay_cursor < replay_record_count) {
            const AccessRecord& r = replay_records[replay_cursor];
            std::snprintf(bus_mismatch_text, sizeof bus_mismatch_text,
                          "interpreter write%d $%06X=%X where native did %s%d $%06X=%X", size * 8, address, value,
                          kind_name(r), r.size * 8, r.addr, r.value);
        } else {
            std::snprintf(bus_mismatch_text, sizeof bus_mismatch_text,
                          "interpreter write%d $%06X=%X after native's last access", size * 8, address, value);
        }
    }
}

void verify_block(RoutineFn routine) {
    if (verification_stopped) {
        routine();
        return;
    }
    const CpuState before = cpu;
    const uint64_t instr_before = instr_count;

    access_log_begin();
    routine();
    const AccessRecord* records = nullptr;
    const uint64_t n = access_log_end(&records);

    const CpuState native = cpu;
    const int64_t native_cycles = cycles;
    // The instructions the routine itself added to instr_count; this is the number of steps the
    // interpreter gets.
    const uint64_t k = instr_count - instr_before;

    // Tested after access_log_end, so the live page tables are already back. The native result
    // stands, and the block is not added to blocks_checked.
    if (access_log_overflow) {
        std::fprintf(stderr, "[verify] access log cannot grow beyond %llu records; verification stopped\n",
                     static_cast<unsigned long long>(access_log_capacity));
        verification_stopped = true;
        return;
    }

    // The interpreter starts from the registers before the block; cycles
    // and instr_count keep their post-block values (cycles are not compared).
    cpu = before;
    cpu_push_to_interpreter();
    // With no interrupt level pending, the interpreter cannot enter a handler in the middle of the
    // steps it is to compare.
    m68k_set_irq(0);

    replay_begin(records, n);
    uint64_t steps = 0;
    for (uint64_t i = 0; i < k; ++i) {
        // A stopped interpreter would not move on, so the loop ends early and steps stays below k.
        if (interpreter_is_stopped()) break;
        // With k = 100, entries 0-3 end up holding steps 96-99 and entries 4-47 steps 52-95.
        replay_pc_ring[i % 48] = m68k_get_reg(nullptr, M68K_REG_PC);
        // A budget of one cycle is used up by the first instruction, so each call runs a single
        // one.
        m68k_execute(1);
        steps += 1;
    }
    replay_end();
    cpu_pull_from_interpreter();
    const CpuState interp = cpu;

    // Without a mismatch every interpreter access advanced the cursor, so it equals their number;
    // a value below n means that native made accesses the interpreter never reached.
    if (!bus_mismatch && replay_cursor != n) {
        bus_mismatch = 1;
        std::snprintf(bus_mismatch_text, sizeof bus_mismatch_text, "interpreter made %zu accesses, native %zu",
                      static_cast<size_t>(replay_cursor), static_cast<size_t>(n));
    }
    // Must come before the next replay_begin, which clears the cursor, text and counts that the
    // report reads.
    if (bus_mismatch || !cpu_states_match(native, interp)) report_mismatch(before.pc, k, native, interp, steps);

    blocks_checked += 1;
    // The pull above left the interpreter's registers in cpu, so the native ones go back before
    // the program continues.
    cpu = native;
    cycles = native_cycles;
}
