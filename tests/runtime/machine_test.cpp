// Run-until and the watchdog, driven as the frame loop drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "synthetic_roms.h"

namespace {

// A board whose system ROM runs `program` from reset.
class MachineTest : public testing::Test {
protected:
    void boot(const std::vector<uint16_t>& program) {
        sysrom_ = synthetic::system_rom(program);
        prom_.assign(0x100000, 0);
        MapperConfig config{prom_.data(), prom_.size(), sysrom_.data(), 1};
        memmap_init(config);
        exec_init(nullptr, 0, 1);
        cycles = 0;
        frame_base_cycle = 0;
        machine_reset();
        watchdog_deadline = cycles + kWatchdogPeriod;
        pending_irq = 4;
    }

    std::vector<uint8_t> sysrom_;
    std::vector<uint8_t> prom_;
};

// A guest that never kicks: bra.s to itself.
const std::vector<uint16_t> kSpin = {0x60FE};

}  // namespace

TEST_F(MachineTest, RunUntilAtOrBelowTheClockDoesNothing) {
    boot(kSpin);
    run_until(1000);
    const int64_t after = cycles;
    EXPECT_GE(after, 1000);
    watchdog_deadline = 0;   // overdue, but no target lies beyond the clock
    run_until(after);
    run_until(10);
    EXPECT_EQ(cycles, after);
    EXPECT_EQ(watchdog_deadline, 0);
}

TEST_F(MachineTest, WatchdogResetsAGuestThatNeverKicks) {
    // The loop takes 10 cycles a turn and a run may overshoot its target by
    // one instruction, so stop well short of the deadline to see no reset.
    boot(kSpin);
    run_until(kWatchdogPeriod - 15);
    EXPECT_EQ(watchdog_deadline, kWatchdogPeriod);

    cpu.data_regs[0] = 0xDEAD;   // cleared by a processor reset
    pending_irq = 0;
    const int64_t frame_base = frame_base_cycle = 12345;
    run_until(kWatchdogPeriod);
    EXPECT_EQ(cpu.data_regs[0], 0u);
    EXPECT_EQ(pending_irq, 4);
    EXPECT_EQ(frame_base_cycle, frame_base);   // the frame goes on
    const int64_t first_reset = cycles;
    EXPECT_GE(first_reset, kWatchdogPeriod);
    EXPECT_LT(first_reset, kWatchdogPeriod + 40);   // within one instruction
    EXPECT_EQ(watchdog_deadline, first_reset + kWatchdogPeriod);

    // And again one period after that reset, not after power-on.
    cpu.data_regs[0] = 0xBEEF;
    run_until(watchdog_deadline - 15);
    EXPECT_EQ(cpu.data_regs[0], 0xBEEFu);
    run_until(watchdog_deadline);
    EXPECT_EQ(cpu.data_regs[0], 0u);
    EXPECT_GE(cycles, first_reset + kWatchdogPeriod);
}

TEST_F(MachineTest, KickPushesTheDeadlineFromTheCurrentCycle) {
    boot(kSpin);
    cycles = 5000;
    watchdog_kick();
    EXPECT_EQ(watchdog_deadline, 5000 + kWatchdogPeriod);
}
