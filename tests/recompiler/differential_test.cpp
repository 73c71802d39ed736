// The translator against the interpreter, instruction form by instruction
// form: a guest program of many forms (snippets/forms.S), translated at
// build time, is run block by block from random register, flag and memory
// states under the verifier, which replays every block in the interpreter
// and compares registers, flags and the whole sequence of bus accesses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "verify/verify.h"

namespace forms {
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
}  // namespace forms

namespace {

std::vector<uint8_t> flat(1 << 24);

uint32_t peek32(uint32_t a) { return (flat[a] << 24) | (flat[a + 1] << 16) | (flat[a + 2] << 8) | flat[a + 3]; }

RoutineFn routine_at(uint32_t pc) {
    for (uint64_t k = 0; k < forms::entry_count; k++)
        if (forms::entry_table[k].guest_pc == pc) return forms::entry_table[k].routine;
    return nullptr;
}

class Differential : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(FORMS_BIN, std::ios::binary);
        ASSERT_TRUE(in.good()) << FORMS_BIN;
        std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fill(flat.begin(), flat.end(), 0);
        std::copy(code.begin(), code.end(), flat.begin());
        for (int i = 0; i < 256; i++) read_pages[i] = write_pages[i] = flat.data() + (i << 16);
        exec_init(forms::entry_table, forms::entry_count, 0);
        exec_set_verify(1);
        pending_irq = 0;
        std::mt19937 rng(777);
        for (uint32_t a = 0x100000; a < 0x200000; a += 4) {
            uint32_t v = rng();
            std::memcpy(&flat[a], &v, 4);
        }
    }
    // Random registers and flags; address registers and both stack
    // pointers inside the data area (whose bytes are random too).
    // Supervisor mode: the interpreter raises a privilege violation for
    // the system instructions in user mode, which routines never do.
    void randomise(std::mt19937& rng) {
        for (auto& d : cpu.data_regs) d = rng();
        // Some small values, so that divides, CHK and shift counts take
        // their other paths too.
        for (int k = 0; k < 8; k++)
            if (rng() % 3 == 0) cpu.data_regs[k] &= rng() % 2 ? 0xFF : 0x1F;
        for (auto& a : cpu.addr_regs) a = 0x110000 + (rng() % 0xE0000);
        cpu.other_sp = 0x110000 + (rng() % 0xE0000);
        cpu.flag_x = rng() & 1;
        cpu.flag_n = rng() & 1;
        cpu.flag_z = rng() & 1;
        cpu.flag_v = rng() & 1;
        cpu.flag_c = rng() & 1;
        cpu.flag_s = 1;
        cpu.flag_t = 0;
        cpu.int_mask = rng() & 7;
        cycles = rng() % 1000;
        cycle_deadline = cycles + rng() % 3000;
    }
};

TEST_F(Differential, EveryFormMatchesTheInterpreter) {
    std::mt19937 rng(12345);
    const uint64_t before = mismatches, checked = blocks_checked;
    int blocks = 0;
    for (int round = 0; round < 400; round++) {
        for (uint32_t v = 1; v <= 8; v++) {
            const uint32_t root = peek32(v * 4);
            RoutineFn r = routine_at(root);
            ASSERT_NE(r, nullptr) << std::hex << root;
            randomise(rng);
            cpu.pc = root;
            verify_block(r);
            blocks++;
            // Carry on from where the block left when that is a resume
            // entry of the same program (after SR writes, loop heads).
            if (RoutineFn next = routine_at(cpu.pc); next && cpu.flag_s && blocks % 2 == 0) {
                verify_block(next);
                blocks++;
            }
        }
    }
    EXPECT_EQ(blocks_checked - checked, static_cast<uint64_t>(blocks));
    EXPECT_EQ(mismatches - before, 0u) << "see the [verify] report above";
}

// Run-time cost parts and counts, natively: the DBRA loop, the register
// shift count, MULU without its operand part, Scc without the true part.
TEST_F(Differential, CostsAndCounts) {
    exec_set_verify(0);
    RoutineFn timing = routine_at(peek32(6 * 4));
    ASSERT_NE(timing, nullptr);
    for (uint32_t count : {0x41u, 0x40u}) {
        cpu = CpuState{};
        cpu.flag_s = 1;
        cpu.addr_regs[7] = 0x180000;
        cpu.data_regs[0] = count;
        cpu.data_regs[2] = 0xFFFF;
        cpu.flag_n = 1;   // SLT true
        cpu.pc = peek32(6 * 4);
        cycles = 0;
        instr_count = 0;
        cycle_deadline = INT64_MAX;
        timing();
        const int64_t shift = count == 0x41 ? 10 : 8;
        EXPECT_EQ(cycles, 4 + 3 * 10 + 14 + shift + 42 + 4 + 16) << std::hex << count;
        EXPECT_EQ(instr_count, 1u + 4 + 4u);
    }
}

// A line-F word costs 4, then the exception entry 34; one instruction.
TEST_F(Differential, LineFRaisesVector11) {
    exec_set_verify(0);
    const uint32_t at = peek32(7 * 4);
    RoutineFn linef = routine_at(at);
    ASSERT_NE(linef, nullptr);
    cpu = CpuState{};
    cpu.flag_s = 1;
    cpu.addr_regs[7] = 0x180000;
    cpu.pc = at;
    cycles = 0;
    instr_count = 0;
    linef();
    EXPECT_EQ(cycles, 38);
    EXPECT_EQ(instr_count, 1u);
    EXPECT_EQ(cpu.pc, peek32(11 * 4));
    EXPECT_EQ(peek32(0x180000 - 4), at) << "the frame holds the word's own address";
}

TEST_F(Differential, EnteredElsewhereIsFatal) {
    RoutineFn timing = routine_at(peek32(6 * 4));
    ASSERT_NE(timing, nullptr);
    cpu.pc = peek32(6 * 4) + 1;
    char want[96];
    std::snprintf(want, sizeof want, "fatal: recompiled routine entered at \\$%06X, which it does not contain", cpu.pc);
    EXPECT_DEATH(timing(), want);
    cpu.pc = 0x01000000 | peek32(6 * 4);
    std::snprintf(want, sizeof want, "entered at \\$%X,", cpu.pc);
    EXPECT_DEATH(timing(), want);
}

}  // namespace
