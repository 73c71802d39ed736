// The slicing program's first round: run under the translation from its
// vectors, it writes the miss file the second round is translated from.
#include <cstdio>

#include "tests/recompiler/slicing_run.h"
#include "verify/verify.h"

namespace slicing1 {
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
}  // namespace slicing1

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: slicing_round1 MISSES\n");
        return 2;
    }
    std::remove(argv[1]);
    if (!slicing_run(slicing1::entry_table, slicing1::entry_count, 0, kSlicingSlices)) return 1;
    return dump_misses(argv[1]) == 0 ? 0 : 1;
}
