// The dispatcher's interpreter side with real guest code: the mixed-mode
// single steps with their miss offers, the profile and the return to
// native code; interpreter-only slices; STOP and the wake-up by interrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "sound/audio.h"
#include "sound/sound_board.h"
#include "verify/verify.h"
#include "video/video_regs.h"

namespace {

std::vector<uint32_t> calls;

template <uint32_t kEntry>
void spin_routine() {
    calls.push_back(cpu.pc);
    if (cpu.pc != kEntry) fatal_bad_entry(cpu.pc);
    do {
        cycles += 10;
        instr_count += 1;
    } while (cycles < cycle_deadline);
    cpu.pc = kEntry;
}

const EntryPoint kTable[] = {
    {0x000500, spin_routine<0x000500>},
    {0x000FF2, spin_routine<0x000FF2>},
    {0xC00400, spin_routine<0xC00400>},
};

void put16(std::vector<uint8_t>& v, uint32_t at, uint16_t w) {
    v[at] = static_cast<uint8_t>(w >> 8);
    v[at + 1] = static_cast<uint8_t>(w);
}

class ExecInterpTest : public ::testing::Test {
protected:
    std::vector<uint8_t> prom = std::vector<uint8_t>(0x100000, 0);
    std::vector<uint8_t> sysrom = std::vector<uint8_t>(0x20000, 0);

    void SetUp() override {
        put16(sysrom, 0x64, 0x00C0);  // vector 25 -> $C00400
        put16(sysrom, 0x66, 0x0400);
        put16(sysrom, 0x0400, 0x60FE);  // $C00400  BRA.S *
        put16(prom, 0x0500, 0x60FE);    // BRA.S *
        // Steps of +2, +10, +12 and backwards, then into a routine.
        put16(prom, 0x0FFE, 0x4E71);  // $0FFE  NOP
        put16(prom, 0x1000, 0x6008);  // $1000  BRA.S $100A
        put16(prom, 0x100A, 0x600A);  // $100A  BRA.S $1016
        put16(prom, 0x1016, 0x60D8);  // $1016  BRA.S $0FF0
        put16(prom, 0x0FF0, 0x4E71);  // $0FF0  NOP -> $0FF2 has a routine
        put16(prom, 0x3000, 0x4E72);  // $3000  STOP #$2000
        put16(prom, 0x3002, 0x2000);
        // Device accesses late in one long slice.
        const uint16_t timed[] = {
            0x7000 | 74,                // $4000  MOVEQ   #74,D0          4
            0x51C8, 0xFFFE,             // $4002  DBRA    D0,$4002        74 x 10 + 14
            0x3239, 0x003C, 0x0006,     // $4006  MOVE.W  $3C0006,D1      16: raster counter
            0x13C0, 0x0030, 0x0001,     // $400C  MOVE.B  D0,$300001      16: watchdog
            0x13C0, 0x0032, 0x0000,     // $4012  MOVE.B  D0,$320000      16: sound command
            0x33FC, 0x0064, 0x003C, 0x000A,  // $4018  MOVE.W #100,$3C000A  20: timer from now
            0x60FE,                     // $4020  BRA.S   *               10
        };
        for (size_t i = 0; i < sizeof timed / sizeof timed[0]; ++i) put16(prom, 0x4000 + 2 * i, timed[i]);
        memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
        sysio_reset(1);
        std::memset(work_ram, 0, sizeof work_ram);
        cpu = CpuState{};
        cpu.flag_s = 1;
        cpu.int_mask = 7;
        cpu.addr_regs[7] = 0x10F000;
        cycles = 0;
        instr_count = 0;
        native_blocks = native_instructions = interpreted_instructions = 0;
        pending_irq = 0;
        miss_count = 0;
        std::memset(profile_table, 0, sizeof(ProfileSlot) * 4096);
        calls.clear();
    }

    void init(int interp_only) {
        exec_init(kTable, sizeof kTable / sizeof kTable[0], interp_only);
        exec_set_verify(0);
    }

    static uint64_t profile_count(uint32_t pc) {
        uint64_t n = 0;
        for (const ProfileSlot& s : profile_table)
            if (s.count && s.pc == pc) n += s.count;
        return n;
    }
};

TEST_F(ExecInterpTest, MixedModeOffersEntriesAndJumpsThenResumesNatively) {
    init(0);
    cpu.pc = 0x0FFE;
    cpu_run(10000);
    EXPECT_EQ(std::vector<uint32_t>(miss_list, miss_list + miss_count),
              (std::vector<uint32_t>{0x0FFE, 0x1016, 0x0FF0}))
        << "the entry, then +12 and the step back; +2 and +10 offer nothing";
    EXPECT_EQ(interpreted_instructions, 5u);
    EXPECT_EQ(profile_count(0x0FFE), 5u);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], 0x0FF2u);
    EXPECT_EQ(native_blocks, 1u);
    EXPECT_GE(cycles, 10000);

    // A second hand-over at the same entry adds to the same profile slot
    // and offers nothing new.
    calls.clear();
    cpu.pc = 0x0FFE;
    cpu_run(cycles + 100);
    EXPECT_EQ(miss_count, 3u);
    EXPECT_EQ(profile_count(0x0FFE), 10u);
}

TEST_F(ExecInterpTest, ProfileKeysEntriesByTheirBusAddress) {
    // Entered with flags in the pc's top byte, the interpreter runs the same
    // code without ever reaching the routine at $0FF2 (that pc is not the
    // routine's own); the profile counts it under $000FFE all the same.
    init(0);
    for (uint32_t top : {0x80000000u, 0xFF000000u, 0x01000000u}) {
        cpu.pc = top | 0x0FFE;
        cpu_run(cycles + 200);
        EXPECT_TRUE(calls.empty());
    }
    const uint64_t flagged = interpreted_instructions;
    ASSERT_GT(flagged, 15u);
    cpu.pc = 0x0FFE;
    cpu_run(cycles + 1000);
    EXPECT_EQ(profile_count(0x0FFE), flagged + 5);
    for (const ProfileSlot& s : profile_table) {
        if (s.count) {
            EXPECT_EQ(s.pc, 0x000FFEu);
        }
    }
}

TEST_F(ExecInterpTest, FullProfileKeepsItsEntriesAndDropsNewOnes) {
    // NOPs from $10000 with a routine at every other one: each hand-over
    // steps one NOP from its own entry, 6,000 entries in all, more than the
    // profile's 4,096 slots. The routine steps over its NOP and leaves.
    constexpr uint32_t kBase = 0x10000, kEntries = 6000;
    static std::vector<EntryPoint> rows;
    rows.clear();
    for (uint32_t k = 0; k <= kEntries; ++k) {
        put16(prom, kBase + 4 * k, 0x4E71);
        put16(prom, kBase + 4 * k + 2, 0x4E71);
        rows.push_back({kBase + 4 * k + 2, [] {
                            cpu.pc += 2;
                            cycles += 4;
                            instr_count += 1;
                        }});
    }
    memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
    exec_init(rows.data(), rows.size(), 0);
    exec_set_verify(0);
    for (int pass = 1; pass <= 2; ++pass) {
        cpu.pc = kBase;
        while (cpu.pc < kBase + 4 * kEntries) cpu_run(cycles + 8);
    }
    uint64_t taken = 0, steps = 0;
    for (const ProfileSlot& slot : profile_table) {
        taken += slot.count != 0;
        steps += slot.count;
    }
    EXPECT_EQ(taken, 4096u);
    EXPECT_EQ(steps, 2u * 4096) << "the second pass adds to the same entries and drops the same others";
    EXPECT_EQ(profile_count(kBase), 2u);
    EXPECT_EQ(profile_count(kBase + 4 * (kEntries - 1)), 0u);
    EXPECT_EQ(interpreted_instructions, 2u * kEntries);
}

TEST_F(ExecInterpTest, InterpreterOnlyCallsNoRoutineAndCountsWhatItRan) {
    init(1);
    cpu.pc = 0x000500;  // a routine is filed here, but must not be called
    cpu_run(250000);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(interpreted_instructions, 25000u) << "every BRA.S turn the slices ran";
    EXPECT_EQ(miss_count, 0u);
    EXPECT_EQ(profile_count(0x000500), 0u);
    EXPECT_GE(cycles, 250000);
    EXPECT_LT(cycles, 250000 + 10) << "whole BRA.S turns of 10 cycles";
    EXPECT_EQ(cpu.pc, 0x000500u);
}

TEST_F(ExecInterpTest, StopWaitsUntilAnInterruptWakesTheCpu) {
    for (int interp_only : {1, 0}) {
        SCOPED_TRACE(interp_only);
        init(interp_only);
        calls.clear();
        cpu = CpuState{};
        cpu.flag_s = 1;
        cpu.int_mask = 7;
        cpu.addr_regs[7] = 0x10F000;
        cpu.pc = 0x3000;
        pending_irq = 0;
        const int64_t start = cycles;
        cpu_run(start + 1000);
        EXPECT_EQ(cpu.stopped, 1);
        EXPECT_EQ(cpu.int_mask, 0) << "STOP loaded SR $2000";
        EXPECT_EQ(cycles, start + 1000);
        cpu_run(start + 2000);
        EXPECT_EQ(cycles, start + 2000) << "still stopped: the clock jumps";
        EXPECT_TRUE(calls.empty());

        pending_irq = 1;
        cpu_run(start + 3000);
        EXPECT_EQ(cpu.stopped, 0);
        EXPECT_EQ(cpu.pc, 0xC00400u) << "in the handler, native or interpreted";
        EXPECT_EQ(calls.empty(), interp_only == 1);
        // Frame: SR $2000 at A7, then the address after STOP.
        EXPECT_EQ(cpu.addr_regs[7], 0x10EFFAu);
        EXPECT_EQ((work_ram[0xEFFA] << 8) | work_ram[0xEFFB], 0x2000);
        EXPECT_EQ((work_ram[0xEFFE] << 8) | work_ram[0xEFFF], 0x3004);
    }
}

class ExecDeviceTimeTest : public ExecInterpTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExecDeviceTimeTest, DevicesSeeTheTimeWithTheCurrentInstruction) {
    // Interpreter-only slices and mixed-mode hand-overs alike: each access
    // sees the cycles used before it, its own instruction included, as in a
    // routine; and a timer armed during the run ends it where it is due. The
    // counter read starts at cycle 758 and ends at 774, across the first
    // line's end.
    static std::vector<uint8_t> sound_rom(0x20000, 0);   // the Z80 runs NOPs (4 T-states)
    const uint8_t* vroms[1] = {sound_rom.data()};
    const size_t vrom_sizes[1] = {sound_rom.size()};
    audio_init(sound_rom.data(), sound_rom.size(), sound_rom.data(), vroms, vrom_sizes, 1);
    init(GetParam());
    video_regs_reset();
    video_reg_write(0x3C0006, 0x0030);   // timer interrupt, load on write
    frame_base_cycle = 0;
    cpu.pc = 0x4000;
    cpu_run(100000);
    const int64_t counter_read = 4 + 754 + 16, kick = counter_read + 16, command = kick + 16, load = command + 20;
    EXPECT_EQ(cpu.data_regs[1] & 0xFFFF, ((256 + 1) << 7) & 0xFFFF) << "line 1, not 0";
    EXPECT_EQ(watchdog_deadline, kick + kWatchdogPeriod);
    EXPECT_GE(z80_time, command / 3) << "the Z80 caught up to the command's time";
    EXPECT_LT(z80_time, command / 3 + 4);
    EXPECT_EQ(display_timer_deadline(), load + 2 * 100 + 2);
    EXPECT_GE(cycles, load + 202);
    EXPECT_LT(cycles, load + 202 + 10) << "the run ends within a BRA.S of the due cycle";
    EXPECT_EQ(cpu.pc, 0x4020u);
    if (GetParam() == 0) {
        EXPECT_EQ(interpreted_instructions, 1u + 75u + 4u + (cycles - load) / 10);
    }
    video_regs_reset();
}

INSTANTIATE_TEST_SUITE_P(BothModes, ExecDeviceTimeTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("InterpreterOnly") : std::string("Mixed");
                         });

}  // namespace
