// Not yet built: record and replay, the exit report and the miss file.
// Blocks run unverified; nothing is reported.
#include "verify/verify.h"

#include "runtime/exec.h"

int access_logging;
int replay_active;
uint8_t* miss_bitmap;
ProfileSlot profile_table[4096];

void access_log_append(int, int, uint32_t, uint32_t) {}
uint32_t replay_read(uint32_t, int) { return 0; }
void replay_write(uint32_t, int, uint32_t) {}
void verify_block(RoutineFn routine) { routine(); }

// Interpreted entry points in the order first met. One bitmap bit per
// routine-table slot recognises an address met before without a search;
// the bit stays set when the list is full.
uint32_t miss_list[65536];
uint64_t miss_count;

void record_miss(uint32_t pc) {
    if (!miss_bitmap || !routine_slot(pc)) return;
    const uint32_t b = pc & 0xFFFFFE;
    uint32_t bit;
    if ((pc & 0xF00000) == 0)
        bit = b >> 1;
    else if (b < 0x300000)
        bit = 0x80000 + ((b - 0x200000) >> 1);
    else
        bit = 0x100000 + ((b >> 1) & 0xFFFF);
    uint8_t& byte = miss_bitmap[bit >> 3];
    const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
    if (byte & mask) return;
    byte |= mask;
    if (miss_count < 65536) miss_list[miss_count++] = b;
}
void print_exec_stats() {}
int dump_misses(const char*) { return 0; }
