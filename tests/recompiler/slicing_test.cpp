// The miss file of a run that the dispatcher sliced mid-block, made into
// the next translation: the addresses where the interpreter merely stopped
// (a slice's end, an interrupt's return) are not entry points, and the
// translation runs the same program all natively, every block as the
// interpreter would.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/recompiler/slicing_run.h"
#include "verify/verify.h"

namespace slicing1 {
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
}  // namespace slicing1
namespace slicing2 {
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
}  // namespace slicing2

namespace {

std::set<uint32_t> read_misses() {
    std::set<uint32_t> out;
    std::ifstream in(SLICING_MISSES);
    std::string line;
    while (std::getline(in, line)) out.insert(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
    return out;
}

std::set<uint32_t> rows(const EntryPoint* table, uint64_t count) {
    std::set<uint32_t> out;
    for (uint64_t k = 0; k < count; k++) out.insert(static_cast<uint32_t>(table[k].guest_pc));
    return out;
}

TEST(Slicing, StopsMidBlockAreNotEntryPointsAndTheNextRoundIsNative) {
    // Round 1, as the build ran it: the loop interpreted, interrupted in
    // the middle of its straight code.
    ASSERT_TRUE(slicing_run(slicing1::entry_table, slicing1::entry_count, 0, kSlicingSlices)) << SLICING_BIN;
    const uint32_t main = slicing_peek32(kSlicingLayout), main_end = slicing_peek32(kSlicingLayout + 4),
                   after_call = slicing_peek32(kSlicingLayout + 8), inner = slicing_peek32(kSlicingLayout + 12);
    // Where blocks start inside the loop: after its call, and at the head
    // of the inner loop when its deadline check leaves.
    auto mid_block = [&](uint32_t a) { return a > main && a <= main_end && a != after_call && a != inner; };
    ASSERT_LT(main, main_end);
    EXPECT_GT(interpreted_instructions, 0u);
    const uint32_t ticks = slicing_peek32(kSlicingTicks);
    ASSERT_GT(ticks, 100u);
    std::set<uint32_t> mid_block_returns;
    for (uint32_t k = 0; k < ticks; k++) {
        const uint32_t r = slicing_peek32(kSlicingReturns + 4 * k);
        if (mid_block(r)) mid_block_returns.insert(r);
    }
    EXPECT_GE(mid_block_returns.size(), 5u) << "interrupts returned mid-block";

    // Its miss file lists those returns and the other places a slice ended.
    const std::set<uint32_t> misses = read_misses();
    std::vector<uint32_t> inside;
    for (uint32_t a : misses)
        if (mid_block(a)) inside.push_back(a);
    EXPECT_GE(inside.size(), 10u) << "the run stopped mid-block";
    for (uint32_t r : mid_block_returns) EXPECT_TRUE(misses.count(r)) << std::hex << r;

    // None of them is an entry point of round 2; the loop's head and the
    // places blocks start inside it are.
    const std::set<uint32_t> table = rows(slicing2::entry_table, slicing2::entry_count);
    for (uint32_t a : inside) EXPECT_FALSE(table.count(a)) << std::hex << a;
    EXPECT_TRUE(table.count(main));
    EXPECT_TRUE(table.count(after_call));
    EXPECT_TRUE(table.count(inner));

    // Round 2 over the same slices and interrupts: all native, and every
    // block as the interpreter runs it.
    const uint64_t checked = blocks_checked, found = mismatches;
    ASSERT_TRUE(slicing_run(slicing2::entry_table, slicing2::entry_count, 1, kSlicingSlices));
    EXPECT_EQ(interpreted_instructions, 0u);
    EXPECT_GT(native_instructions, 10000u);
    EXPECT_GT(blocks_checked - checked, 1000u);
    EXPECT_EQ(mismatches - found, 0u) << "see the [verify] report above";
    EXPECT_GT(slicing_peek32(kSlicingTicks), 100u);
    EXPECT_GT(slicing_peek32(kSlicingPasses), 100u);
}

}  // namespace
