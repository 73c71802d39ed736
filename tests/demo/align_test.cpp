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

namespace {
uint64_t g_accesses;
uint64_t g_odd;
uint32_t g_first_odd = 0xFFFFFFFF;

void note(unsigned int address) {
    ++g_accesses;
    if (address & 1) {
        if (!g_odd) g_first_odd = address;
        ++g_odd;
    }
}
}  // namespace

extern "C" {
unsigned int __real_m68k_read_memory_16(unsigned int address);
unsigned int __real_m68k_read_memory_32(unsigned int address);
void __real_m68k_write_memory_16(unsigned int address, unsigned int value);
void __real_m68k_write_memory_32(unsigned int address, unsigned int value);
unsigned int __real_m68k_read_immediate_16(unsigned int address);
unsigned int __real_m68k_read_immediate_32(unsigned int address);

unsigned int __wrap_m68k_read_memory_16(unsigned int address) {
    note(address);
    return __real_m68k_read_memory_16(address);
}
unsigned int __wrap_m68k_read_memory_32(unsigned int address) {
    note(address);
    return __real_m68k_read_memory_32(address);
}
void __wrap_m68k_write_memory_16(unsigned int address, unsigned int value) {
    note(address);
    __real_m68k_write_memory_16(address, value);
}
void __wrap_m68k_write_memory_32(unsigned int address, unsigned int value) {
    note(address);
    __real_m68k_write_memory_32(address, value);
}
unsigned int __wrap_m68k_read_immediate_16(unsigned int address) {
    note(address);
    return __real_m68k_read_immediate_16(address);
}
unsigned int __wrap_m68k_read_immediate_32(unsigned int address) {
    note(address);
    return __real_m68k_read_immediate_32(address);
}
}

TEST(DemoAlignment, ScriptedRunMakesNoOddWordOrLongAccess) {
    std::ifstream probe(std::string(DEMO_ROM_DIR) + "/demo-p1.p1");
    if (!probe.good()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
    std::string rom_dir = DEMO_ROM_DIR, script = DEMO_SCRIPT;
    const char* args[] = {"demo", "--rom-path", rom_dir.c_str(), "--headless", "--interp", "--mute",
                          "--frames", "1200", "--input", script.c_str()};
    int argc = static_cast<int>(sizeof args / sizeof args[0]);
    int rc = runtime_main(argc, const_cast<char**>(args), &demo_game, entry_table, entry_count);
    ASSERT_EQ(rc, 0);
    EXPECT_GT(g_accesses, 1000000u) << "the wrapped callbacks saw almost nothing";
    EXPECT_EQ(g_odd, 0u) << "first odd access at $" << std::hex << g_first_odd;
    // The round the script plays beats the default high score, which the
    // game keeps in backup RAM: "HS" then the score, at 0xD00100.
    EXPECT_EQ(backup_ram[0x100], 'H');
    EXPECT_EQ(backup_ram[0x101], 'S');
    uint32_t hi = (uint32_t(backup_ram[0x102]) << 24) | (uint32_t(backup_ram[0x103]) << 16) |
                  (uint32_t(backup_ram[0x104]) << 8) | backup_ram[0x105];
    EXPECT_GT(hi, 500u);
    EXPECT_EQ(hi % 50, 0u);
}
