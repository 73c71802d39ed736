// The dispatcher: runs the 68000 for a span of cycles, accepting interrupts
// between routine calls, calling recompiled routines where the current
// address has one and running the interpreter elsewhere.
#pragma once

#include <cstdint>

#include "runtime/types.h"

void exec_init(const EntryPoint* table, uint64_t count, int interp_only);
void exec_set_verify(int on);
// Mixed mode hands the interpreter one instruction per call instead of a
// whole run: slower, and otherwise the same in every respect (the reference
// the faster run is checked against).
void exec_set_single_step(int on);
// Routine calls go through verify_block; read by the exit report.
extern int verify_enabled;

// The routine-table slot serving pc, or null for addresses no table covers.
RoutineFn* routine_slot(uint32_t pc);
// The same slot numbered across the three tables, as the miss bitmap
// numbers its bits: the fixed program ROM's slots from 0, the bank
// window's from 0x80000, the system ROM's (which serve its mirrors too)
// from 0x100000; -1 for addresses no table covers.
inline int32_t routine_slot_number(uint32_t pc) {
    const uint32_t b = pc & 0xFFFFFE;
    if ((pc & 0xF00000) == 0) return static_cast<int32_t>(b >> 1);
    if (b >= 0x200000 && b <= 0x2FFFFF) return static_cast<int32_t>(0x80000 + ((b - 0x200000) >> 1));
    if (b >= 0xC00000 && b <= 0xCFFFFF) return static_cast<int32_t>(0x100000 + ((b >> 1) & 0xFFFF));
    return -1;
}

// Runs until cycles >= target (may overshoot) or the guest is stopped.
void cpu_run(int64_t target);
// Devices: the present cycle, for anything that reads the time from inside
// a bus access, the current instruction's cost included in every mode. While
// the interpreter runs, `cycles` holds its run's start until the run
// returns, so the cycles it has used so far are added; a routine stores
// `cycles` before every access.
int64_t cpu_now();
// Devices: end the running slice no later than `cycle`.
void cpu_end_slice_at(int64_t cycle);
// Devices: pending_irq changed; tell the interpreter if it holds the state.
void cpu_update_irq_line();

void cpu_push_to_interpreter();
void cpu_pull_from_interpreter();
