// Not yet built: record and replay, the exit report and the miss file.
// Blocks run unverified; nothing is reported.
#include "verify/verify.h"

int access_logging;
int replay_active;
uint8_t* miss_bitmap;
ProfileSlot profile_table[4096];

void access_log_append(int, int, uint32_t, uint32_t) {}
uint32_t replay_read(uint32_t, int) { return 0; }
void replay_write(uint32_t, int, uint32_t) {}
void verify_block(RoutineFn routine) { routine(); }
void record_miss(uint32_t) {}
void print_exec_stats() {}
int dump_misses(const char*) { return 0; }
