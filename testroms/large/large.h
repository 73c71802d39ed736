/* The large workload as its C sees it: the state every generated function
 * stirs, the task table and the counts the generator chose. Built with the
 * demo's rules for the 68000 (testroms/demo/hw.h). */
#ifndef LARGE_H
#define LARGE_H

#include "../demo/hw.h"
#include "lw_config.h"

/* Each generated function stays a function of its own, as in a program
 * whose parts are compiled apart: no inlining, no specialised copies. */
#define LW_FUNCTION __attribute__((noinline, noclone))

typedef u32 LwTask(u32 x);

extern u32 lw_state[64];
extern u16 lw_words[64];
extern u8 lw_bytes[256];

/* The functions that only data leads to; the main loop calls a slice of
 * them each frame. */
extern LwTask* const lw_tasks[LW_TASKS];

/* Calls the functions of a slice that are called by name. */
void lw_run_static(u16 slice, u32 seed);
extern u16 lw_slices_run;

/* The running checksum of every call's result, shown on screen. */
extern u32 lw_sum;
#define LW_MIX(v) (lw_sum = ((lw_sum << 3) | (lw_sum >> 29)) ^ (v))

#endif
