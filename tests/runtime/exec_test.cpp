// The dispatcher: filing the entry table, the native entry test and its
// bank guard, native calls of hand-written routines that follow the
// recompiled-routine contract, interrupt acceptance, the stopped CPU, the
// slice end, the interpreter hand-over and the mixed-mode miss offers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "m68k/m68k.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "verify/verify.h"

namespace {

std::vector<uint32_t> calls;  // entry pc of every routine call
int64_t end_slice_after_calls = -1;

// Routines written as the translator writes them: an entry switch on the
// whole 32-bit pc, per-instruction accounting, a deadline check at every
// backward branch, and an exit that stores the next guest address.

// 0x000400: MOVEQ #1,D0 (4) ; BRA.W $000500 (10)
void routine_000400() {
    calls.push_back(cpu.pc);
    if (cpu.pc != 0x000400) fatal_bad_entry(cpu.pc);
    cycles += 4;
    instr_count += 1;
    cpu.data_regs[0] = 1;
    cycles += 10;
    instr_count += 1;
    cpu.pc = 0x000500;
}

// A one-instruction loop (BRA.S *), as found at 0x000500, 0x000600,
// 0x0FF2, 0x240000 and the interrupt handlers: every taken branch checks
// the deadline and leaves with pc at the loop head.
template <uint32_t kEntry>
void spin_routine() {
    calls.push_back(cpu.pc);
    if (cpu.pc != kEntry) fatal_bad_entry(cpu.pc);
    for (;;) {
        cycles += 10;
        instr_count += 1;
        if (end_slice_after_calls >= 0 && static_cast<int64_t>(instr_count) >= end_slice_after_calls)
            cpu_end_slice_at(cycles);
        if (cycles >= cycle_deadline) break;
    }
    cpu.pc = kEntry;
}

// Two entry points: 0x000700 (ADDQ #1,D1 then falls into 0x000702) and
// 0x000702 (RTS-like exit to the address in A0).
void routine_000700() {
    calls.push_back(cpu.pc);
    if (cpu.pc == 0x000700) {
        cycles += 4;
        instr_count += 1;
        cpu.data_regs[1] += 1;
    } else if (cpu.pc != 0x000702) {
        fatal_bad_entry(cpu.pc);
    }
    cycles += 16;
    instr_count += 1;
    cpu.pc = cpu.addr_regs[0];
}

const EntryPoint kTable[] = {
    {0x000400, routine_000400},
    {0x000500, spin_routine<0x000500>},
    {0x000600, spin_routine<0x000600>},
    {0x000700, routine_000700},
    {0x000702, routine_000700},
    {0x000FF2, spin_routine<0x000FF2>},
    {0x000100, spin_routine<0x000100>},
    {0x200100, spin_routine<0x200100>},
    {0x240000, spin_routine<0x240000>},
    {0xC00400, spin_routine<0xC00400>},
    {0xC00500, spin_routine<0xC00500>},
    {0xC00600, spin_routine<0xC00600>},
    {0xC01000, spin_routine<0xC01000>},
    {0x100000, spin_routine<0x100000>},  // work RAM: no table, skipped
};

void put16(std::vector<uint8_t>& v, uint32_t at, uint16_t w) {
    v[at] = static_cast<uint8_t>(w >> 8);
    v[at + 1] = static_cast<uint8_t>(w);
}
void put32(std::vector<uint8_t>& v, uint32_t at, uint32_t l) {
    put16(v, at, static_cast<uint16_t>(l >> 16));
    put16(v, at + 2, static_cast<uint16_t>(l));
}

class ExecTest : public ::testing::Test {
protected:
    std::vector<uint8_t> prom = std::vector<uint8_t>(0x300000, 0);
    std::vector<uint8_t> sysrom = std::vector<uint8_t>(0x20000, 0);

    void SetUp() override {
        // Interrupt vectors 25-27 in the system ROM point at its handlers.
        put32(sysrom, 0x64, 0xC00400);
        put32(sysrom, 0x68, 0xC00500);
        put32(sysrom, 0x6C, 0xC00600);
        // Code the interpreter meets: BRA.S * loops and a STOP.
        for (uint32_t a : {0x000100u, 0x000600u, 0x200100u})
            put16(prom, a, 0x60FE);
        put16(prom, 0x003000, 0x4E72);  // STOP #$2000
        put16(prom, 0x003002, 0x2000);
        put16(sysrom, 0x1000, 0x60FE);
        memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
        sysio_reset(1);
        std::memset(work_ram, 0, sizeof work_ram);
        exec_init(kTable, sizeof kTable / sizeof kTable[0], 0);
        exec_set_verify(0);
        cpu = CpuState{};
        cpu.flag_s = 1;
        cpu.addr_regs[7] = 0x10F000;
        cycles = 0;
        cycle_deadline = 0;
        instr_count = 0;
        native_blocks = native_instructions = interpreted_instructions = 0;
        pending_irq = 0;
        miss_count = 0;
        std::memset(profile_table, 0, sizeof(ProfileSlot) * 4096);
        calls.clear();
        end_slice_after_calls = -1;
    }

    void TearDown() override { end_slice_after_calls = -1; }

    static uint32_t ram16(uint32_t a) { return (work_ram[a & 0xFFFF] << 8) | work_ram[(a + 1) & 0xFFFF]; }
};

TEST_F(ExecTest, RoutineSlotsCoverTheThreeCodeRegions) {
    EXPECT_EQ(routine_slot(0x0001A2) - routine_slot(0), 0xD1);
    EXPECT_EQ(routine_slot(0x200100) - routine_slot(0x200000), 0x80);
    EXPECT_EQ(routine_slot(0xC00444) - routine_slot(0xC00000), 0x222);
    EXPECT_EQ(routine_slot(0xC20444), routine_slot(0xC00444)) << "mirrors share the slot";
    EXPECT_EQ(routine_slot(0x0001A3), routine_slot(0x0001A2));
    EXPECT_EQ(routine_slot(0x010001A2), routine_slot(0x0001A2));
    for (uint32_t pc : {0x100000u, 0x1FFFFEu, 0x300000u, 0xBFFFFEu, 0xD00000u, 0xFFFFFEu})
        EXPECT_EQ(routine_slot(pc), nullptr) << std::hex << pc;
    // Filing: rows land in their slots, a work-RAM row is skipped.
    EXPECT_EQ(*routine_slot(0x000400), &routine_000400);
    EXPECT_EQ(*routine_slot(0x200100), &spin_routine<0x200100>);
    EXPECT_EQ(*routine_slot(0xC00500), &spin_routine<0xC00500>);
    EXPECT_EQ(*routine_slot(0x000402), nullptr);
}

TEST_F(ExecTest, NativeCallsFollowTheExits) {
    cpu.pc = 0x000400;
    cpu_run(1000);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x000400, 0x000500}));
    EXPECT_EQ(cpu.data_regs[0], 1u);
    EXPECT_EQ(cpu.pc, 0x000500u);
    EXPECT_EQ(cycles, 1004) << "14 then 99 turns of 10: the first at or past the deadline";
    EXPECT_EQ(native_blocks, 2u);
    EXPECT_EQ(native_instructions, instr_count);
    EXPECT_EQ(instr_count, 2u + 99u);
    EXPECT_EQ(cycle_deadline, 1000);

    // A second entry point of a routine starts at its own translation.
    calls.clear();
    cpu.pc = 0x000702;
    cpu.addr_regs[0] = 0x000500;
    cpu.data_regs[1] = 0;
    cpu_run(1100);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x000702, 0x000500}));
    EXPECT_EQ(cpu.data_regs[1], 0u);
}

TEST_F(ExecTest, TargetAlreadyReachedRunsNothing) {
    cycles = 500;
    cpu.pc = 0x000400;
    cpu_run(400);
    EXPECT_EQ(cycle_deadline, 400);
    EXPECT_EQ(cycles, 500);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ExecTest, InterruptsAreLevelHeldAndMasked) {
    cpu.pc = 0x000500;
    cpu.int_mask = 0;
    cpu.flag_c = 1;
    cpu.flag_x = 1;
    pending_irq = 3;
    cpu_run(100);
    // Level 2 wins: vector 26, frame below the supervisor stack pointer.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], 0xC00500u);
    EXPECT_EQ(cpu.int_mask, 2);
    EXPECT_EQ(pending_irq, 3) << "acceptance clears no pending bit";
    EXPECT_EQ(cpu.addr_regs[7], 0x10F000u - 6);
    EXPECT_EQ(ram16(0xEFFA), 0x2011u) << "old SR: supervisor, mask 0, X and C";
    EXPECT_EQ((ram16(0xEFFC) << 16) | ram16(0xEFFE), 0x000500u);
    EXPECT_EQ(cycles, 44 + 60) << "entry, then the handler's loop up to the deadline";

    // Level 1 waits while the mask is 2, even after level 2 is acknowledged.
    calls.clear();
    pending_irq = 1;
    cpu_run(200);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0xC00500}));
    cpu_set_sr(0x2000);  // the guest lowers its mask
    calls.clear();
    cpu_run(300);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], 0xC00400u);
    EXPECT_EQ(cpu.int_mask, 1);

    // Mask 7 holds off even level 3.
    calls.clear();
    cpu_set_sr(0x2700);
    pending_irq = 4;
    cpu.pc = 0x000500;
    cpu_run(400);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x000500}));
}

TEST_F(ExecTest, InterruptFromUserModeUsesTheSupervisorStack) {
    cpu.pc = 0x000500;
    cpu.flag_s = 0;
    cpu.flag_t = 1;
    cpu.int_mask = 0;
    cpu.addr_regs[7] = 0x10E000;  // user stack
    cpu.other_sp = 0x10F800;      // supervisor stack
    pending_irq = 4;
    cpu_run(50);
    EXPECT_EQ(calls[0], 0xC00600u);
    EXPECT_EQ(cpu.flag_s, 1);
    EXPECT_EQ(cpu.flag_t, 0);
    EXPECT_EQ(cpu.int_mask, 3);
    EXPECT_EQ(cpu.other_sp, 0x10E000u);
    EXPECT_EQ(cpu.addr_regs[7], 0x10F800u - 6);
    EXPECT_EQ(ram16(0xF7FA), 0x8000u) << "old SR: T set, user mode, mask 0";
    EXPECT_EQ(ram16(0xF7FE), 0x0500u);
    EXPECT_EQ(ram16(0xDFFE), 0u) << "nothing on the user stack";
}

TEST_F(ExecTest, HandlerRunsEvenWhenTheEntryReachedTheDeadline) {
    cycles = 1000;
    cpu.pc = 0x000500;
    cpu.int_mask = 0;
    pending_irq = 1;
    cpu_run(1020);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0xC00400}));
    EXPECT_EQ(cycles, 1054) << "44 for the entry, then one turn of the loop";
}

TEST_F(ExecTest, StoppedCpuWaitsForAnAcceptableInterrupt) {
    cpu.pc = 0x000500;
    cpu.stopped = 1;
    cpu.int_mask = 2;
    pending_irq = 1;
    cpu_run(5000);
    EXPECT_EQ(cycles, 5000);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(cpu.stopped, 1);

    pending_irq = 4;
    cpu_run(6000);
    EXPECT_EQ(cpu.stopped, 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], 0xC00600u);
    EXPECT_EQ(cycles, 6004) << "5000 + 44, then turns of 10 past 6000";
}

TEST_F(ExecTest, BankGuardRefusesOnlyTheFirst128KBOfTheWindow) {
    mem_write8(0x2FFFF1, 1);
    ASSERT_EQ(prom_bank, 0x100000u);
    cpu.pc = 0x200100;  // bank 1's code there is BRA.S *, run by the interpreter
    cpu_run(100);
    EXPECT_TRUE(calls.empty());
    cpu.pc = 0x240000;
    cpu_run(200);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x240000}));
    mem_write8(0x2FFFF1, 0);
    calls.clear();
    cpu.pc = 0x200100;
    cpu_run(300);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x200100}));
}

TEST_F(ExecTest, AddressesWhoseSlotIsNotTheirOwnNeverEnterARoutine) {
    for (uint32_t pc : {0x000101u, 0x01000100u, 0xC21000u}) {
        SCOPED_TRACE(pc);
        calls.clear();
        cpu.pc = pc;
        cpu_run(cycles + 1);  // one interpreted instruction at most
        EXPECT_TRUE(calls.empty());
    }
    cpu.pc = 0xC01000;
    cpu_run(cycles + 1);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0xC01000}));
}

// The one mapping from a guest address to its slot, for every 32-bit input:
// the library's own copy, compiled as the program's is.
TEST(RoutineSlotNumber, AwkwardAddresses) {
    struct Row {
        uint32_t pc;
        int32_t slot;   // -1: no table
    };
    const Row rows[] = {
        {0x00000000, 0},         {0x000001, 0},           {0x0FFFFE, 0x7FFFF},    {0x0FFFFF, 0x7FFFF},
        {0x100000, -1},          {0x1FFFFE, -1},          {0x200000, 0x80000},    {0x21FFFE, 0x8FFFF},
        {0x220000, 0x90000},     {0x2FFFFE, 0xFFFFF},     {0x2FFFFF, 0xFFFFF},    {0x300000, -1},
        {0xBFFFFE, -1},          {0xC00000, 0x100000},    {0xC1FFFE, 0x10FFFF},   {0xC20000, 0x100000},
        {0xC20400, 0x100200},    {0xCFFFFE, 0x10FFFF},    {0xD00000, -1},         {0xFFFFFE, -1},
        {0x01001B0C, 0xD86},     {0x80001B0C, 0xD86},     {0xFF001B0C, 0xD86},    {0x80001B0D, 0xD86},
        {0x80200000, 0x80000},   {0xFF21FFFE, 0x8FFFF},   {0x01C20400, 0x100200}, {0xFFC00400, 0x100200},
        {0x01100000, -1},        {0xFFFFFFFF, -1},        {0x7FFFFFFF, -1},       {0x80000000, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(routine_slot_number(r.pc), r.slot) << std::hex << r.pc;
        if (r.slot >= 0) {
            EXPECT_EQ(routine_slot_number(routine_slot_address(r.slot)), r.slot) << std::hex << r.pc;
        }
    }
    EXPECT_EQ(routine_slot_address(0xD86), 0x001B0Cu);
    EXPECT_EQ(routine_slot_address(0x100200), 0xC00400u) << "a mirror's slot names the system ROM itself";
    EXPECT_EQ(routine_slot_address(0x8FFFF), 0x21FFFEu);

    // Every 24-bit address: the top byte and bit 0 never matter, every slot
    // is some even address's own, and only that address maps back to it.
    std::vector<uint32_t> owners(kRoutineSlots, 0);
    for (uint32_t a = 0; a < 0x1000000; ++a) {
        const int32_t n = routine_slot_number(a);
        ASSERT_GE(n, -1) << std::hex << a;
        ASSERT_LT(n, kRoutineSlots) << std::hex << a;
        for (uint32_t top : {0x01000000u, 0x80000000u, 0xFF000000u})
            ASSERT_EQ(routine_slot_number(top | a), n) << std::hex << (top | a);
        if (n < 0) continue;
        const uint32_t own = routine_slot_address(n);
        ASSERT_EQ(own & 0xFF000001u, 0u) << std::hex << a;
        ASSERT_EQ(routine_slot_number(own), n) << std::hex << a;
        if (own == a) ++owners[static_cast<size_t>(n)];
    }
    for (int32_t n = 0; n < kRoutineSlots; ++n) ASSERT_EQ(owners[static_cast<size_t>(n)], 1u) << std::hex << n;
}

// Jumps to awkward addresses in every mode, through the dispatcher's own
// code paths (the watched run, the one-instruction reference, the
// verifier, interpreter-only). The interpreter runs each of them, none
// enters a routine whose slot is not its own, and the miss list names the
// slot's own address, the one the translator can use.
TEST_F(ExecTest, AwkwardJumpTargetsInEveryMode) {
    // $13100: JMP (target).L (outside page 0, which the memory map copies
    // at start); at each target's memory a BRA.S * keeps the interpreter
    // there with the pc as it was jumped to.
    auto place_loop = [&](uint32_t a) {
        a &= 0xFFFFFE;
        if (a < 0x100000) put16(prom, a, 0x60FE);
        else if (a < 0x200000) std::memcpy(&work_ram[a & 0xFFFE], "\x60\xFE", 2);
        else if (a < 0x300000) put16(prom, 0x100000 + (a - 0x200000), 0x60FE);
        else if (a >= 0xC00000 && a < 0xD00000) put16(sysrom, a & 0x1FFFE, 0x60FE);
    };
    struct Row {
        uint32_t target;
        bool loops;   // a BRA.S * is there; otherwise whatever the bus gives
    };
    const Row rows[] = {
        {0x80001B0C, true}, {0xFF001B0C, true}, {0x01001B0C, true}, {0x01000100, true},  {0x00001B0D, true},
        {0xC21000, true},   {0xFFC31002, true}, {0x1FFFFE, true},   {0x200000, true},    {0x21FFFE, true},
        {0x220000, true},   {0x2FFFFE, true},   {0x80220000, true}, {0xFFFFFFFF, false}, {0x000100, true},
    };
    enum Mode { kWatched, kOneByOne, kVerify, kInterpOnly };
    for (const Row& r : rows) place_loop(r.target);
    put16(prom, 0x13100, 0x4EF9);
    memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
    for (Mode mode : {kWatched, kOneByOne, kVerify, kInterpOnly}) {
        for (bool as_entry : {false, true}) {
            for (const Row& r : rows) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << (as_entry ? ", entered at " : ", jumped to ")
                                                << std::hex << r.target);
                put16(prom, 0x13102, static_cast<uint16_t>(r.target >> 16));
                put16(prom, 0x13104, static_cast<uint16_t>(r.target));
                exec_init(kTable, sizeof kTable / sizeof kTable[0], mode == kInterpOnly);
                exec_set_verify(mode == kVerify);
                exec_set_single_step(mode == kOneByOne);
                calls.clear();
                miss_count = 0;
                mismatches = 0;
                cpu.pc = as_entry ? r.target : 0x13100;
                cycles = 0;
                cpu_run(2000);
                exec_set_single_step(0);
                exec_set_verify(0);

                const std::vector<uint32_t> listed(miss_list, miss_list + miss_count);
                for (uint32_t a : listed)
                    EXPECT_EQ(routine_slot_address(routine_slot_number(a)), a) << "listed: " << std::hex << a;
                EXPECT_EQ(mismatches, 0u);
                const int32_t n = routine_slot_number(r.target);
                const bool own = n >= 0 && routine_slot_address(n) == r.target;
                if (own && *routine_slot(r.target)) {
                    // The control row: the routine's own address enters it.
                    if (mode != kInterpOnly) {
                        EXPECT_EQ(calls, (std::vector<uint32_t>{r.target}));
                    }
                    continue;
                }
                if (!r.loops) continue;
                EXPECT_TRUE(calls.empty());
                EXPECT_EQ(cpu.pc, r.target) << "the interpreter keeps the pc it was given";
                std::vector<uint32_t> want;
                if (mode != kInterpOnly) {
                    if (!as_entry) want.push_back(0x13100);
                    if (n >= 0) want.push_back(routine_slot_address(n));
                }
                EXPECT_EQ(listed, want);
            }
        }
    }
}

TEST_F(ExecTest, EndSliceLowersTheDeadlineOnlyDownwards) {
    cycle_deadline = 1000;
    cpu_end_slice_at(2000);
    EXPECT_EQ(cycle_deadline, 1000);
    cpu_end_slice_at(1000);
    EXPECT_EQ(cycle_deadline, 1000);
    cpu_end_slice_at(400);
    EXPECT_EQ(cycle_deadline, 400);

    // A device reached from inside a routine ends the slice early.
    cycles = 0;
    cpu.pc = 0x000500;
    end_slice_after_calls = 5;
    cpu_run(100000);
    EXPECT_EQ(cycles, 50);
    EXPECT_EQ(cycle_deadline, 50);
}

TEST_F(ExecTest, PushThenPullLeavesTheStateUnchanged) {
    for (int supervisor : {1, 0}) {
        SCOPED_TRACE(supervisor);
        CpuState s{};
        for (int i = 0; i < 8; ++i) {
            s.data_regs[i] = 0x11111111u * (i + 1);
            s.addr_regs[i] = 0x01020304u + 0x100 * i;
        }
        s.other_sp = 0x00ABCDEE;
        s.pc = 0xFF001234;
        s.flag_x = 1;
        s.flag_z = 1;
        s.flag_c = 1;
        s.flag_s = static_cast<uint8_t>(supervisor);
        s.flag_t = 1;
        s.int_mask = 5;
        s.stopped = 1;
        cpu = s;
        cpu_push_to_interpreter();
        cpu = CpuState{};
        cpu_pull_from_interpreter();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(cpu.data_regs[i], s.data_regs[i]) << i;
            EXPECT_EQ(cpu.addr_regs[i], s.addr_regs[i]) << i;
        }
        EXPECT_EQ(cpu.other_sp, s.other_sp);
        EXPECT_EQ(cpu.pc, s.pc);
        EXPECT_EQ(cpu_get_sr(), 0xA515 & (supervisor ? 0xFFFF : 0xDFFF));
        EXPECT_EQ(cpu.flag_s, s.flag_s);
        EXPECT_EQ(cpu.stopped, 1);
    }
    cpu.stopped = 0;
    cpu_push_to_interpreter();
    cpu_pull_from_interpreter();
    EXPECT_EQ(cpu.stopped, 0);
}

}  // namespace
