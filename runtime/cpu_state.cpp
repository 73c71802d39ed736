// Processor state changes outside ordinary instructions: SR writes,
// exception entry, reset, and the fatal stop of a misentered routine.
#include "runtime/cpu_state.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/bus.h"
#include "runtime/memmap.h"

// Declared in this order, before the register file, as generated code
// expects to find them.
uint64_t native_instructions;
uint64_t interpreted_instructions;
uint64_t native_blocks;
uint8_t pending_irq;
uint64_t instr_count;
int64_t cycle_deadline;
int64_t cycles;
CpuState cpu;
uint32_t prom_bank;
int64_t frame_base_cycle;


void cpu_set_sr(uint16_t sr) {
    uint8_t s = (sr >> 13) & 1;
    if (s != cpu.flag_s) {
        uint32_t sp = cpu.addr_regs[7];
        cpu.addr_regs[7] = cpu.other_sp;
        cpu.other_sp = sp;
        cpu.flag_s = s;
    }
    cpu_split_sr_flags(sr);
}

void cpu_raise_exception(uint32_t vector, uint32_t return_address) {
    uint16_t old_sr = cpu_get_sr();
    uint16_t new_sr = static_cast<uint16_t>((old_sr & 0x5FFF) | 0x2000);
    uint32_t ssp;
    if (!cpu.flag_s) {
        ssp = cpu.other_sp;
        cpu.other_sp = cpu.addr_regs[7];
        cpu.flag_s = 1;
    } else {
        ssp = cpu.addr_regs[7];
    }
    cpu_split_sr_flags(new_sr);
    // The 68000 pushes the return address (high word first), then SR.
    cpu.addr_regs[7] = ssp - 4;
    mem_write16_paged((ssp - 4) & 0xFFFFFE, static_cast<uint16_t>(return_address >> 16));
    mem_write16_paged((ssp - 2) & 0xFFFFFE, static_cast<uint16_t>(return_address));
    cpu.addr_regs[7] = ssp - 6;
    mem_write16_paged((ssp - 6) & 0xFFFFFE, old_sr);
    uint32_t vector_address = vector * 4;
    uint32_t high = mem_read16_paged(vector_address & 0xFFFFFE);
    uint32_t low = mem_read16_paged((vector_address + 2) & 0xFFFFFE);
    cpu.pc = (high << 16) | low;
    cycles += 34;
}

void cpu_reset() {
    cpu = CpuState{};
    cpu.flag_s = 1;
    cpu.int_mask = 7;
    cpu.addr_regs[7] = mem_read32(0);
    cpu.pc = mem_read32(4);
}

void fatal_bad_entry(uint32_t pc) {
    std::fprintf(stderr, "fatal: recompiled routine entered at $%06X, which it does not contain\n", pc);
    std::fflush(stderr);
    std::abort();
}
