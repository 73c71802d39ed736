// The large workload's compiled C makes no word or long access at an odd
// address (which our 68000 would silently align down): a run through
// several passes over all its functions in this process, with the
// interpreter's memory callbacks wrapped at link time, counting every word
// and long access and every one at an odd address.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "generated/demo/game.h"
#include "runtime/machine.h"
#include "tests/odd_access.h"

TEST(LargeAlignment, RunMakesNoOddWordOrLongAccess) {
    std::ifstream probe(std::string(LARGE_ROM_DIR) + "/demo-p1.p1");
    if (!probe.good()) GTEST_SKIP() << "large workload not built";
    std::string rom_dir = LARGE_ROM_DIR;
    // The system ROM's boot, then five passes over every function.
    const char* args[] = {"large", "--rom-path", rom_dir.c_str(), "--headless", "--interp", "--mute", "--frames", "150"};
    int argc = static_cast<int>(sizeof args / sizeof args[0]);
    ASSERT_EQ(runtime_main(argc, const_cast<char**>(args), &demo_game, entry_table, entry_count), 0);
    const OddAccessCount& count = odd_access_count();
    EXPECT_GT(count.accesses, 1000000u) << "the wrapped callbacks saw almost nothing";
    EXPECT_EQ(count.odd, 0u) << "first odd access at $" << std::hex << count.first_odd;
}
