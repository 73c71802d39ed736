// The translator against the interpreter, instruction form by instruction
// form: a guest program of many forms (snippets/forms.S), translated at
// build time, is run block by block from random register, flag and memory
// states under the verifier, which replays every block in the interpreter
// and compares registers, flags and the whole sequence of bus accesses.
// The verifier sends every access out of line, so the same blocks also run
// with the memory mapped, their accesses in page, against the interpreter
// stepped over the same memory. Last, the points where a routine hands its
// host-local state back to the machine: a status-register write, an
// exception and a device access inside blocks with live registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "m68k/m68k.h"
#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "video/video_regs.h"
#include "video/vram.h"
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

// The vectors holding the blocks' roots: the forms, the comparisons, the
// write-back points and the traces (in the trap vectors, which the
// translator takes as roots).
constexpr uint32_t kBlocks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 32, 33, 34, 35, 36};

TEST_F(Differential, EveryFormMatchesTheInterpreter) {
    std::mt19937 rng(12345);
    const uint64_t before = mismatches, checked = blocks_checked;
    int blocks = 0;
    for (int round = 0; round < 400; round++) {
        for (uint32_t v : kBlocks) {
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

// What the verifier compares, from CpuState.
void expect_same_state(const CpuState& native, const CpuState& interp, uint32_t root) {
    for (int r = 0; r < 8; r++) {
        EXPECT_EQ(native.data_regs[r], interp.data_regs[r]) << "D" << r << " block " << std::hex << root;
        EXPECT_EQ(native.addr_regs[r], interp.addr_regs[r]) << "A" << r << " block " << std::hex << root;
    }
    EXPECT_EQ(native.pc & 0xFFFFFF, interp.pc & 0xFFFFFF) << std::hex << root;
    EXPECT_EQ(native.other_sp, interp.other_sp) << std::hex << root;
    const uint8_t n[] = {native.flag_x, native.flag_n, native.flag_z, native.flag_v, native.flag_c, native.flag_s, native.int_mask};
    const uint8_t i[] = {interp.flag_x, interp.flag_n, interp.flag_z, interp.flag_v, interp.flag_c, interp.flag_s, interp.int_mask};
    EXPECT_EQ(0, std::memcmp(n, i, sizeof n)) << "XNZVC S mask, block " << std::hex << root;
}

// The in-page halves of the accesses, which the verifier never reaches: each
// block runs natively over mapped memory, then the interpreter steps the
// same number of instructions from the same state and memory. Address
// registers often sit near the end of a page, so that longs straddle two.
TEST_F(Differential, InPageAccessesMatchTheInterpreter) {
    exec_set_verify(0);
    std::mt19937 rng(4242);
    // The data pages in a scrambled order, so that a long read or written
    // across a page end with one host access lands in the wrong page.
    std::vector<uint8_t> data(0x100000), start_mem(0x100000), native_mem(0x100000);
    for (uint32_t i = 0; i < 16; i++) {
        uint8_t* page = data.data() + ((i * 7 + 3) % 16) * 0x10000;
        std::memcpy(page, &flat[0x100000 + i * 0x10000], 0x10000);
        read_pages[0x10 + i] = write_pages[0x10 + i] = page;
    }
    for (int round = 0; round < 150; round++) {
        for (uint32_t v : kBlocks) {
            const uint32_t root = peek32(v * 4);
            RoutineFn r = routine_at(root);
            ASSERT_NE(r, nullptr) << std::hex << root;
            randomise(rng);
            for (auto& a : cpu.addr_regs)
                if (rng() % 3 == 0) a = 0x110000 + (rng() % 0xD) * 0x10000 + 0xFFF4 + rng() % 24;
            cpu.pc = root;
            const CpuState start = cpu;
            const uint64_t count = instr_count;
            start_mem = data;
            r();
            const CpuState native = cpu;
            native_mem = data;
            data = start_mem;
            cpu = start;
            cpu_push_to_interpreter();
            m68k_set_irq(0);
            for (uint64_t k = instr_count - count; k > 0 && !interpreter_is_stopped(); k--) m68k_execute(1);
            cpu_pull_from_interpreter();
            expect_same_state(native, cpu, root);
            ASSERT_TRUE(native_mem == data) << "memory differs after block " << std::hex << root;
            if (HasFailure()) return;
        }
    }
}

// A status-register write and an exception inside blocks whose registers
// and flags live in host locals: cpu_set_sr moves the block's own A7 to
// other_sp, and the exception frame holds the block's A7 and flags; both
// against the interpreter, with the memory mapped and under the verifier.
TEST_F(Differential, StateIsWrittenBackBeforeSrWritesAndExceptions) {
    std::mt19937 rng(99);
    for (int verify = 0; verify < 2; verify++) {
        exec_set_verify(verify);
        const uint64_t before = mismatches;
        for (uint32_t v : {32u, 33u}) {
            const uint32_t root = peek32(v * 4);
            RoutineFn r = routine_at(root);
            ASSERT_NE(r, nullptr);
            for (int round = 0; round < 50; round++) {
                randomise(rng);
                cpu.pc = root;
                const CpuState start = cpu;
                if (verify) {
                    verify_block(r);
                    continue;
                }
                const uint64_t count = instr_count;
                r();
                const uint64_t steps = instr_count - count;
                const CpuState native = cpu;
                const uint32_t frame_at = v == 32 ? native.other_sp : native.addr_regs[7];
                const uint32_t frame = peek32(frame_at);
                cpu = start;
                cpu_push_to_interpreter();
                m68k_set_irq(0);
                for (uint64_t k = 0; k < steps; k++) m68k_execute(1);
                cpu_pull_from_interpreter();
                expect_same_state(native, cpu, root);
                EXPECT_EQ(frame, peek32(frame_at));
            }
            if (v == 32) {
                EXPECT_EQ(cpu.flag_s, 0) << "MOVE #$0700,SR left supervisor mode";
            }
        }
        EXPECT_EQ(mismatches - before, 0u) << "see the [verify] report above";
    }
}

// A device access in a block with live registers: the raster counter reads
// `cycles`, which must include the reading instruction (and the ones before
// it in the block); a display-timer write lowers the slice's deadline, which
// the loop's next backward branch must see.
TEST_F(Differential, DevicesSeeTheBlocksClockAndItsDeadline) {
    exec_set_verify(0);
    read_pages[0x3C] = write_pages[0x3C] = nullptr;
    video_regs_reset();
    std::mt19937 rng(7);

    const uint32_t bus = peek32(34 * 4);   // moveq 4, addq.l 8, move.w abs.l 16
    RoutineFn read_counter = routine_at(bus);
    ASSERT_NE(read_counter, nullptr);
    randomise(rng);
    cpu.pc = bus;
    const int64_t at_read = cycles + 4 + 8 + 16;
    frame_base_cycle = at_read - 768;   // line 1 exactly when the read is counted
    read_counter();
    EXPECT_EQ(cpu.data_regs[4] & 0xFFFF, (1u + 256) << 7) << "the device saw cycles without the current instruction";
    EXPECT_EQ(cpu.data_regs[1], 1u + ((1u + 256) << 7)) << "registers kept across the access";

    const uint32_t timer = peek32(35 * 4);
    RoutineFn loop = routine_at(timer);
    ASSERT_NE(loop, nullptr);
    randomise(rng);
    cpu.pc = timer;
    cycle_deadline = cycles + 100000;
    const uint32_t d5 = cpu.data_regs[5];
    loop();
    // One pass: the reload write arms the timer 4 cycles on, the BRA (10)
    // finds the deadline passed and leaves at the loop head.
    EXPECT_EQ(cpu.data_regs[5], (d5 & 0xFFFF0000u) | ((d5 + 1) & 0xFFFF));
    EXPECT_EQ(cycle_deadline, cycles - 10 + 4);
    EXPECT_EQ(display_timer_deadline(), cycle_deadline);
    EXPECT_EQ(routine_at(cpu.pc), loop) << "left at the loop head, a resume entry";
    EXPECT_EQ(flat[cpu.pc] << 8 | flat[cpu.pc + 1], 0x5245) << "addq.w #1,d5";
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

// From five entry points on, pc is hashed into a dense switch: each entry
// starts the block at its own instruction (checked against the interpreter),
// and any other address, whatever bucket it hashes to, ends in
// fatal_bad_entry.
TEST_F(Differential, HashedEntrySwitchTakesEachEntryAndNothingElse) {
    const uint32_t root = peek32(4 * 4);   // flow: calls, loops and branches
    RoutineFn r = routine_at(root);
    ASSERT_NE(r, nullptr);
    std::set<uint32_t> entries;
    for (uint64_t k = 0; k < forms::entry_count; k++)
        if (forms::entry_table[k].routine == r) entries.insert(static_cast<uint32_t>(forms::entry_table[k].guest_pc));
    ASSERT_GE(entries.size(), 5u);
    std::mt19937 rng(5);
    const uint64_t before = mismatches;
    for (int round = 0; round < 20; round++)
        for (uint32_t pc : entries) {
            randomise(rng);
            cpu.pc = pc;
            verify_block(r);
        }
    EXPECT_EQ(mismatches - before, 0u) << "see the [verify] report above";
    int others = 0;
    for (uint32_t pc = *entries.begin(); pc < *entries.rbegin() && others < 3; pc += 2) {
        if (entries.count(pc)) continue;
        cpu.pc = pc;
        EXPECT_DEATH(r(), "which it does not contain") << std::hex << pc;
        others++;
    }
    cpu.pc = 0x01000000u | root;
    EXPECT_DEATH(r(), "which it does not contain");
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
