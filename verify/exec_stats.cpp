// The exit report: the verifier's counts, the interpreter's busiest entry
// points when NG_PROFILE is set, and the share of instructions that ran
// natively with the number of entry points the interpreter had to take.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "m68k/m68k.h"
#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "verify/verify.h"

ProfileSlot profile_table[4096];

namespace {

constexpr int kProfileLines = 20;
constexpr int kProfileSlots = sizeof profile_table / sizeof profile_table[0];

// The slot with the largest count, the lowest index among equals; -1 when
// every slot is empty.
int busiest_slot() {
    int best = -1;
    for (int i = 0; i < kProfileSlots; ++i)
        if (profile_table[i].count != 0 && (best < 0 || profile_table[i].count > profile_table[best].count)) best = i;
    return best;
}

}  // namespace

void print_exec_stats() {
    if (verify_enabled)
        std::fprintf(stderr, "[verify] %llu blocks checked, %llu mismatches\n",
                     static_cast<unsigned long long>(blocks_checked), static_cast<unsigned long long>(mismatches));

    if (std::getenv("NG_PROFILE")) {
        for (int line = 0; line < kProfileLines; ++line) {
            const int i = busiest_slot();
            if (i < 0) break;
            ProfileSlot& s = profile_table[i];
            char text[128];
            m68k_disassemble(text, s.pc, M68K_CPU_TYPE_68000);
            std::fprintf(stderr, "[profile] %10llu interpreted from $%06X  %s\n",
                         static_cast<unsigned long long>(s.count), s.pc, text);
            s.count = 0;
        }
    }

    const uint64_t total = native_instructions + interpreted_instructions;
    const double native_share = total ? static_cast<double>(native_instructions) * 100.0 / static_cast<double>(total) : 0.0;
    std::fprintf(stderr,
                 "[exec] native blocks %llu, native instructions %llu, interpreted instructions %llu (%.2f%% native), "
                 "%zu uncovered entry points\n",
                 static_cast<unsigned long long>(native_blocks), static_cast<unsigned long long>(native_instructions),
                 static_cast<unsigned long long>(interpreted_instructions), native_share,
                 static_cast<size_t>(miss_count));
}
