/*
 * Checks how the emulated CPU's global state behaves when the status register is written, an
 * exception is raised or the CPU is reset, and how a bad routine entry ends the process. The
 * fixture points two 64 KB pages of the global memory map at its own arrays, so a test writes
 * vectors straight into one and reads pushed words from the other. The tests set the global
 * registers, make one call and compare the result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/memmap.h"

namespace {

// Maps page 0 (vectors) and page 0x10 (a stack) to plain test memory.
class CpuStateTest : public testing::Test {
protected:
    // The page tables are globals shared by the whole test process, so both are saved here and put
    // back in TearDown. Page 0 is mapped for reading only, since the tests fill the vectors
    // through low_ directly.
    void SetUp() override {
        std::memcpy(saved_read_, read_pages, sizeof saved_read_);
        std::memcpy(saved_write_, write_pages, sizeof saved_write_);
        std::memset(low_, 0, sizeof low_);
        std::memset(stack_, 0, sizeof stack_);
        read_pages[0x00] = low_;
        read_pages[0x10] = stack_;
        write_pages[0x10] = stack_;
        cpu = CpuState{};
        cycles = 1000;
    }
    void TearDown() override {
        std::memcpy(read_pages, saved_read_, sizeof saved_read_);
        std::memcpy(write_pages, saved_write_, sizeof saved_write_);
    }
    static void put16(uint8_t* p, uint32_t offset, uint16_t v) {
        p[offset] = static_cast<uint8_t>(v >> 8);
        p[offset + 1] = static_cast<uint8_t>(v);
    }
    // Keeps the low 16 bits of the address as the offset in the page: 0x10EFFA reads bytes 0xEFFA
    // and 0xEFFB, high byte first. An address ending in FFFF would read past the array.
    uint16_t stack16(uint32_t address) const {
        return static_cast<uint16_t>((stack_[address & 0xFFFF] << 8) | stack_[(address & 0xFFFF) + 1]);
    }

    uint8_t low_[0x10000];
    uint8_t stack_[0x10000];
    uint8_t* saved_read_[256];
    uint8_t* saved_write_[256];
};

}  // namespace

TEST(CpuLayout, FlagBytesTakeOneStore) {
    cpu = CpuState{};
    // On a little-endian host 0x100 is stored as the bytes 00 01 00 00, so the copy sets flag_z
    // alone, provided the flags lie side by side in the order n, z, v, c.
    const uint32_t z_only = 0x100;
    std::memcpy(&cpu.flag_n, &z_only, 4);
    EXPECT_EQ(cpu.flag_n, 0);
    EXPECT_EQ(cpu.flag_z, 1);
    EXPECT_EQ(cpu.flag_v, 0);
    EXPECT_EQ(cpu.flag_c, 0);
    EXPECT_EQ(cpu_get_sr(), 0x0004);
}

TEST_F(CpuStateTest, SetSrSwapsStacksOnlyWhenSChanges) {
    cpu.flag_s = 1;
    cpu.addr_regs[7] = 0x10F000;   // supervisor stack
    cpu.other_sp = 0x10E000;       // user stack
    cpu_set_sr(0x2700);
    EXPECT_EQ(cpu.addr_regs[7], 0x10F000u);
    cpu_set_sr(0x0000);
    EXPECT_EQ(cpu.addr_regs[7], 0x10E000u);
    EXPECT_EQ(cpu.other_sp, 0x10F000u);
    EXPECT_EQ(cpu.flag_s, 0);
    cpu.stopped = 1;
    // The bits that remain are T (0x8000), S (0x2000), mask 7 (0x0700) and the five condition
    // flags (0x001F), which add up to 0xA71F. S goes from 0 to 1, so the stacks swap back.
    cpu_set_sr(0xFFFF);
    EXPECT_EQ(cpu_get_sr(), 0xA71F);   // bits 5-7, 11, 12 and 14 are dropped
    EXPECT_EQ(cpu.addr_regs[7], 0x10F000u);
    EXPECT_EQ(cpu.stopped, 1);         // untouched
}

TEST_F(CpuStateTest, ExceptionFromUserMode) {
    put16(low_, 0x10, 0x00C0);   // vector 4 -> 0xC01234
    put16(low_, 0x12, 0x1234);
    cpu.flag_s = 0;
    cpu.flag_t = 1;
    cpu.int_mask = 3;
    cpu.flag_c = 1;
    cpu.flag_x = 1;
    cpu.addr_regs[7] = 0x10E000;   // user stack
    cpu.other_sp = 0x10F000;       // supervisor stack
    // Taken before the call, because raising the exception clears T and sets S while the stacked
    // word must hold the old values.
    const uint16_t old_sr = cpu_get_sr();
    cpu_raise_exception(4, 0x00ABCDEF);
    EXPECT_EQ(cpu.addr_regs[7], 0x10F000u - 6);
    EXPECT_EQ(cpu.other_sp, 0x10E000u);
    // The six-byte frame has the status word at the lowest address, followed by the high and low
    // halves of the return address.
    EXPECT_EQ(stack16(0x10F000 - 6), old_sr);
    EXPECT_EQ(stack16(0x10F000 - 4), 0x00AB);
    EXPECT_EQ(stack16(0x10F000 - 2), 0xCDEF);
    EXPECT_EQ(cpu.pc, 0xC01234u);
    EXPECT_EQ(cpu.flag_t, 0);
    EXPECT_EQ(cpu.flag_s, 1);
    EXPECT_EQ(cpu.int_mask, 3);
    EXPECT_EQ(cpu.flag_c + cpu.flag_x, 2);
    EXPECT_EQ(cycles, 1034);
}

TEST_F(CpuStateTest, ExceptionFromSupervisorWithOddStack) {
    put16(low_, 0x14, 0x0000);
    put16(low_, 0x16, 0x0400);
    cpu.flag_s = 1;
    cpu.addr_regs[7] = 0x10F001;   // odd: not corrected, words land aligned down
    cpu.other_sp = 0x10E000;
    // Vector 5 is read from 5 * 4 = 0x14. The pointer drops to 0x10EFFB and stays odd, while the
    // words land at 0x10EFFA, 0x10EFFC and 0x10EFFE.
    cpu_raise_exception(5, 0x1000);
    EXPECT_EQ(cpu.addr_regs[7], 0x10F001u - 6);
    EXPECT_EQ(cpu.other_sp, 0x10E000u);
    EXPECT_EQ(stack16(0x10EFFA), 0x2000);   // SR, at the even address below 0x10EFFB
    EXPECT_EQ(stack16(0x10EFFC), 0x0000);
    EXPECT_EQ(stack16(0x10EFFE), 0x1000);
    EXPECT_EQ(cpu.pc, 0x400u);
}

TEST_F(CpuStateTest, ResetReadsVectorsAndKeepsCounters) {
    put16(low_, 0, 0x0010);
    put16(low_, 2, 0xF300);
    put16(low_, 4, 0x00C0);
    put16(low_, 6, 0x0402);
    cpu.data_regs[3] = 7;
    cpu.stopped = 1;
    pending_irq = 2;
    cpu_reset();
    EXPECT_EQ(cpu.addr_regs[7], 0x10F300u);
    EXPECT_EQ(cpu.pc, 0xC00402u);
    EXPECT_EQ(cpu_get_sr(), 0x2700);
    EXPECT_EQ(cpu.data_regs[3], 0u);
    EXPECT_EQ(cpu.stopped, 0);
    EXPECT_EQ(pending_irq, 2);
    EXPECT_EQ(cycles, 1000);
}

TEST(CpuStateDeathTest, BadEntryPrintsAddress) {
    // EXPECT_DEATH runs the call in a child process and matches its stderr against a regular
    // expression, hence the escaped dollar. Short addresses are padded to six digits and longer
    // ones are printed in full.
    EXPECT_DEATH(fatal_bad_entry(0x1234), "fatal: recompiled routine entered at \\$001234, which it does not contain");
    EXPECT_DEATH(fatal_bad_entry(0x12345678), "entered at \\$12345678,");
}
