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

// Where a guest address's routine lives. The three routine tables are
// numbered as one: the fixed program ROM's slots from 0 (0x000000-0x0FFFFF),
// the bank window's from 0x80000 (0x200000-0x2FFFFF), the system ROM's from
// 0x100000 (0xC00000-0xC1FFFF, whose slots serve its mirrors up to 0xCFFFFF
// too). The miss bitmap numbers its bits the same way.
constexpr int32_t kWindowFirstSlot = 0x80000;
constexpr int32_t kSysromFirstSlot = 0x100000;
constexpr int32_t kRoutineSlots = 0x110000;
// The slot of pc, or -1 for an address no table covers. Only address lines
// 1-23 count: the 68000 drives 24 of them, so a pc with flags in its top
// byte (0x80001B0C) or an odd one shares the slot of its even 24-bit
// address. This is the only place the mapping is written: the filing of
// the entry table, the native entry test, the miss list and the check for
// stale rows all ask here. It is deliberately out of line and opaque to
// the optimiser: inlined, gcc 12 at -O2 (its partial redundancy
// elimination) took (pc & 0xFFFFFE) >> 1 for pc >> 1, which holds only on
// the path where the fixed-ROM lookup had found bits 20-31 clear, used it
// on every path and indexed the miss bitmap with a whole 32-bit pc.
[[gnu::noipa]] int32_t routine_slot_number(uint32_t pc);
// The address a slot was made from (even, 24-bit, never a system-ROM
// mirror): the one address that may enter its routine, and the one the
// miss list names, since that is the address the translator can use.
inline uint32_t routine_slot_address(int32_t slot) {
    const uint32_t n = static_cast<uint32_t>(slot);
    if (n < kWindowFirstSlot) return 2 * n;
    if (n < kSysromFirstSlot) return 0x200000 + 2 * (n - kWindowFirstSlot);
    return 0xC00000 + 2 * (n - kSysromFirstSlot);
}
// The routine-table slot serving pc, or null for addresses no table covers.
RoutineFn* routine_slot(uint32_t pc);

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
