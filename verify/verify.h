// Verification and profiling: the maintainer's view of the recompiled build.
//
// Record and replay (--verify). Every call of a recompiled routine (a
// block) runs natively with the live page tables emptied, so that each of
// its guest accesses goes out of line and lands in the access log in
// execution order (a long as two word records, high word first). The CPU
// registers are then put back to their state before the block and the
// interpreter steps through exactly the number of instructions the routine
// counted; its data reads are served from the log and its writes checked
// against it, its instruction fetches read the map without side effects.
// Registers, flags, mask and the low 24 bits of pc are compared; T,
// `stopped` and cycles are not (the two sides charge some instructions
// differently by design). Memory is never restored and the native result
// always stands, so a verified run takes the same course as a plain one.
// Only the first bus difference of a replay is described; an unmatched read
// gets 0, so the rest of that replay may diverge further.
//
// Statistics, profile and miss file. The dispatcher counts blocks and
// instructions, offers every address the interpreter had to take over to
// the miss list (one bitmap bit per routine-table slot, so an address met
// before costs one bit test) and adds interpreted steps to an
// open-addressed profile of 4,096 entry points. At exit the report prints
// the counts, the busiest interpreted entry points under NG_PROFILE, and
// --dump-misses merges the list into a sorted text file of six-digit
// addresses that the recompiler's next build reads as extra entry points.
//
// Left out: the log grows by doubling and is never released; if it cannot
// grow, verification stops for the rest of the run (one "[verify]" line)
// and blocks run plainly.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/types.h"

// ---- access log (recording side) ----

// One guest bus access of a verified block.
struct AccessRecord {
    uint8_t kind;    // 0 read, 1 write
    uint8_t size;    // bytes: 1 or 2 (a long is two word records)
    uint32_t addr;   // 24-bit guest address
    uint32_t value;  // byte or word read or written
};

// Set between access_log_begin and access_log_end; the memory map then
// keeps the real mapping in its saved tables.
extern int access_logging;
extern AccessRecord* access_log;
extern uint64_t access_log_length;    // records in use
extern uint64_t access_log_capacity;  // records allocated
// Set when the log could not grow during the current block: its records
// are incomplete and the block cannot be compared.
extern int access_log_overflow;

// Moves the live page tables to the saved ones, empties the live tables and
// the log, and starts logging.
void access_log_begin();
// Stops logging, puts the saved tables back and hands out the records;
// returns their count.
uint64_t access_log_end(const AccessRecord** records);
// kind 0 read, 1 write; size 1 or 2.
void access_log_append(int kind, int size, uint32_t address, uint32_t value);

// ---- replay ----

// Set while the interpreter replays a block: its data accesses go to
// replay_read and replay_write, its instruction fetches to memmap_peek16.
extern int replay_active;
extern const AccessRecord* replay_records;  // the native log being replayed
extern uint64_t replay_record_count;
extern uint64_t replay_cursor;           // next native record to match
extern int bus_mismatch;                 // the replay's first access that did not match
extern char bus_mismatch_text[256];
extern uint64_t interp_access_count;     // data accesses of the interpreter in this replay
extern AccessRecord interp_accesses[64]; // the first 64 of them (reads with value 0)
extern uint32_t replay_pc_ring[48];      // pc before step i at entry i mod 48

// Hands the native records to the replay and switches it on.
void replay_begin(const AccessRecord* records, uint64_t count);
void replay_end();
// The value the native run read; a mismatch returns 0.
uint32_t replay_read(uint32_t address, int size);
// Checks a write against the native run; nothing is written anywhere.
void replay_write(uint32_t address, int size, uint32_t value);

// Runs one block under verification in place of routine().
void verify_block(RoutineFn routine);

// Counts a mismatching block and, for the first 20, describes it on
// standard error. Reads the replay's records and texts.
void report_mismatch(uint32_t entry_pc, uint64_t instructions, const CpuState& native, const CpuState& interp,
                     uint64_t steps);

// Never reset.
extern uint64_t blocks_checked;
extern uint64_t mismatches;

// ---- miss list ----

// One bit per routine-table slot (0x110000 bits); allocated by exec_init.
extern uint8_t* miss_bitmap;
// Interpreted entry points in the order first met: miss_count of them in
// miss_list, which has room for miss_capacity. It grows by doubling when a
// new bit is set and it is full, so it takes every slot's address; should
// memory run out, one "warning: " line says from which entry on the list is
// short, and the bits still keep record_miss to one test per known address.
extern uint32_t* miss_list;
extern uint64_t miss_count;
extern uint64_t miss_capacity;
void record_miss(uint32_t pc);

// Plain unsigned order of two 32-bit values, for qsort.
int compare_u32(const void* a, const void* b);
// Merges the miss list into the file at path: sorted, each address once,
// written beside it and renamed over it when complete. The file is read
// only when it is a regular file of addresses (hexadecimal, one a line,
// blank lines allowed). Runs that merge into one file at once take turns
// (a lock on its directory), each reading the file the one before left, so
// the file ends with every run's addresses. Returns -1 after an "error: "
// line when the file is not such a file or cannot be replaced or written;
// it then stays as it was.
int dump_misses(const char* path);
// The same checks without writing anything, for the start of a run: 0
// when dump_misses would be able to merge into path now, else -1 after an
// "error: " line.
int dump_misses_check(const char* path);

// ---- profile and exit report ----

// Interpreted instructions per entry point, filled by the dispatcher. A
// slot with count 0 is empty, whatever its pc.
struct ProfileSlot {
    uint32_t pc;
    uint64_t count;
};
extern ProfileSlot profile_table[4096];

// The exit report on standard error. Zeroes the profile slots it prints.
void print_exec_stats();
