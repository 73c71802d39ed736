// Verification (record a recompiled block's bus accesses, replay it in the
// interpreter, compare), execution statistics, the interpreter profile and
// the miss file.
#pragma once

#include <cstdint>

#include "runtime/types.h"

extern int access_logging;
extern int replay_active;

void access_log_append(int kind, int size, uint32_t address, uint32_t value);
uint32_t replay_read(uint32_t address, int size);
void replay_write(uint32_t address, int size, uint32_t value);
void verify_block(RoutineFn routine);

// One bit per routine-table slot; allocated by exec_init.
extern uint8_t* miss_bitmap;
void record_miss(uint32_t pc);

// Interpreted instructions per entry point, an open-addressed hash table
// filled by the dispatcher. A slot with count 0 is empty.
struct ProfileSlot {
    uint32_t pc;
    uint64_t count;
};
extern ProfileSlot profile_table[4096];

void print_exec_stats();
int dump_misses(const char* path);
