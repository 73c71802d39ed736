// The 68000 can make no word or long access at an odd address, and our
// runtime aligns such an access down, so a program that made one would
// silently compute wrong values. The demo's C is compiled so that it
// cannot happen (see testroms/demo/hw.h); this test proves it by running
// the scripted 1,200 frames in this process with the interpreter's memory
// callbacks wrapped at link time, counting every word and long access and
// every one at an odd address.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "generated/demo/game.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "tests/odd_access.h"

TEST(DemoAlignment, ScriptedRunMakesNoOddWordOrLongAccess) {
    std::ifstream probe(std::string(DEMO_ROM_DIR) + "/demo-p1.p1");
    if (!probe.good()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
    std::string rom_dir = DEMO_ROM_DIR, script = DEMO_SCRIPT;
    const char* args[] = {"demo", "--rom-path", rom_dir.c_str(), "--headless", "--interp", "--mute",
                          "--frames", "1200", "--input", script.c_str()};
    int argc = static_cast<int>(sizeof args / sizeof args[0]);
    int rc = runtime_main(argc, const_cast<char**>(args), &demo_game, entry_table, entry_count);
    ASSERT_EQ(rc, 0);
    const OddAccessCount& count = odd_access_count();
    EXPECT_GT(count.accesses, 1000000u) << "the wrapped callbacks saw almost nothing";
    EXPECT_EQ(count.odd, 0u) << "first odd access at $" << std::hex << count.first_odd;
    // The round the script plays beats the default high score, which the
    // game keeps in backup RAM: "HS" then the score, at 0xD00100.
    EXPECT_EQ(backup_ram[0x100], 'H');
    EXPECT_EQ(backup_ram[0x101], 'S');
    uint32_t hi = (uint32_t(backup_ram[0x102]) << 24) | (uint32_t(backup_ram[0x103]) << 16) |
                  (uint32_t(backup_ram[0x104]) << 8) | backup_ram[0x105];
    EXPECT_GT(hi, 500u);
    EXPECT_EQ(hi % 50, 0u);
}
