// The native 68000 register file and the machine counters beside it.
//
// Recompiled routines address these objects directly at their fixed
// locations, so their layout is part of the contract with generated code:
// the condition-flag bytes lie as X, N, Z, V, C so that one 32-bit store at
// flag_n sets N, Z, V and C (0x100 = Z only), one 16-bit store at flag_v
// clears V and C, and one 16-bit store sets N and Z or X and N.
//
// SR is never stored; it is packed from the flag bytes when needed:
// T bit 15, S bit 13, mask bits 8-10, X bit 4, N 3, Z 2, V 1, C 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuState {
    uint32_t data_regs[8];   // D0-D7
    uint32_t addr_regs[8];   // A0-A7; A7 is the active stack pointer
    uint32_t other_sp;       // the inactive stack pointer (USP while supervisor)
    uint32_t pc;             // all 32 bits as written; nothing masks them
    uint8_t flag_x;
    uint8_t flag_n;
    uint8_t flag_z;
    uint8_t flag_v;
    uint8_t flag_c;
    uint8_t flag_s;
    uint8_t flag_t;          // stored and handed over, never acted on
    uint8_t int_mask;        // 0-7
    uint8_t stopped;         // 1 after STOP until an interrupt or reset
};

static_assert(offsetof(CpuState, flag_n) == offsetof(CpuState, flag_x) + 1);
static_assert(offsetof(CpuState, flag_z) == offsetof(CpuState, flag_n) + 1);
static_assert(offsetof(CpuState, flag_v) == offsetof(CpuState, flag_z) + 1);
static_assert(offsetof(CpuState, flag_c) == offsetof(CpuState, flag_v) + 1);

// Counters, all zero at program start. Times are 68000 cycles at 12 MHz,
// signed and compared signed; a time that never comes is INT64_MAX.
extern uint64_t native_instructions;       // statistic: run by recompiled routines
extern uint64_t interpreted_instructions;  // statistic: run by the interpreter
extern uint64_t native_blocks;             // statistic: routine calls by the dispatcher
extern uint8_t pending_irq;                // bit 0 vblank (1), bit 1 timer (2), bit 2 reset (3)
extern uint64_t instr_count;               // +1 per instruction of recompiled code
extern int64_t cycle_deadline;             // recompiled loops return once cycles reach it
extern int64_t cycles;                     // clock since power-on; a device asks cpu_now (exec.h)
extern CpuState cpu;
extern uint32_t prom_bank;                 // byte offset of the bank in the window
extern int64_t frame_base_cycle;           // first cycle of the current video frame

constexpr int64_t kNever = INT64_MAX;

inline uint16_t cpu_get_sr() {
    return static_cast<uint16_t>((cpu.flag_t << 15) | (cpu.flag_s << 13) | (cpu.int_mask << 8) |
                                 (cpu.flag_x << 4) | (cpu.flag_n << 3) | (cpu.flag_z << 2) |
                                 (cpu.flag_v << 1) | cpu.flag_c);
}

// Stores the flag, mask and trace bits of sr without touching S or the
// stack pointers.
inline void cpu_split_sr_flags(uint16_t sr) {
    cpu.flag_t = (sr >> 15) & 1;
    cpu.int_mask = (sr >> 8) & 7;
    cpu.flag_x = (sr >> 4) & 1;
    cpu.flag_n = (sr >> 3) & 1;
    cpu.flag_z = (sr >> 2) & 1;
    cpu.flag_v = (sr >> 1) & 1;
    cpu.flag_c = sr & 1;
}

// MOVE to SR, ANDI/ORI/EORI to SR, RTE, interrupt acceptance: swaps the
// stack pointers when S changes. Looks at no pending interrupt.
void cpu_set_sr(uint16_t sr);

// Enters exception `vector` with the 68000's six-byte frame holding
// return_address; charges 34 cycles.
void cpu_raise_exception(uint32_t vector, uint32_t return_address);

// Supervisor mode, mask 7, A7 and pc from guest addresses 0 and 4.
// Must follow memmap_reset, which maps the vector page at address 0.
void cpu_reset();

// A recompiled routine was entered at an address it does not contain.
[[noreturn]] void fatal_bad_entry(uint32_t pc);
