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

TEST(LargeAlignment, RunMakesNoOddWordOrLongAccess) {
    std::ifstream probe(std::string(LARGE_ROM_DIR) + "/demo-p1.p1");
    if (!probe.good()) GTEST_SKIP() << "large workload not built";
    std::string rom_dir = LARGE_ROM_DIR;
    // The system ROM's boot, then five passes over every function.
    const char* args[] = {"large", "--rom-path", rom_dir.c_str(), "--headless", "--interp", "--mute", "--frames", "150"};
    int argc = static_cast<int>(sizeof args / sizeof args[0]);
    ASSERT_EQ(runtime_main(argc, const_cast<char**>(args), &demo_game, entry_table, entry_count), 0);
    EXPECT_GT(g_accesses, 1000000u) << "the wrapped callbacks saw almost nothing";
    EXPECT_EQ(g_odd, 0u) << "first odd access at $" << std::hex << g_first_odd;
}
