// The guest program of exec_guest_program.h run from the reset vector
// through run-until and the dispatcher, in the interpreter: interpreter-only
// slices and mixed-mode single steps (with no routines) must give the same
// machine. Checks what the program stored in work RAM and the watchdog.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "sound/audio.h"
#include "tests/runtime/exec_guest_program.h"
#include "video/palette.h"

namespace {

class GuestProgramTest : public ::testing::TestWithParam<int> {
protected:
    // Static, so that the storage outlives the fixture object, which is created anew for each
    // test, while the devices are initialised only once.
    static inline std::vector<uint8_t> prom, sysrom, sfix, sm1, zoom, crom, srom, mrom;

    static void SetUpTestSuite() {
        prom = guest::make_prom();
        sysrom = guest::make_sysrom();
        sfix.assign(0x20000, 0);
        sm1.assign(0x20000, 0);
        zoom.assign(0x10000, 0);
        crom.assign(0x1000, 0);
        srom.assign(0x20000, 0);
        mrom.assign(0x20000, 0);
        static bool devices_ready = false;
        if (!devices_ready) {
            // The devices are initialised once per process, as at start-up.
            video_init(crom.data(), crom.size(), srom.data(), srom.size(), sfix.data(), zoom.data(), 0);
            // The zero-filled M ROM buffer doubles as the single V ROM.
            const uint8_t* vroms[1] = {mrom.data()};
            const size_t vrom_sizes[1] = {mrom.size()};
            audio_init(mrom.data(), mrom.size(), sm1.data(), vroms, vrom_sizes, 1);
            devices_ready = true;
        }
    }

    void SetUp() override {
        // The memory map has to be in place before machine_reset below, because the reset takes
        // the stack pointer and the entry address from the vectors in sysrom.
        memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
        sysio_reset(1);
        std::memset(work_ram, 0, sizeof work_ram);
        std::memset(backup_ram, 0, sizeof backup_ram);
        exec_init(nullptr, 0, GetParam());
        exec_set_verify(0);
        InputState in{};
        // Inputs read back inverted, a held button giving a 0 bit: 0x05 appears to the guest as
        // 0xFA and 0x80 as 0x7F. Start 1 clears bit 0 of its status byte (0xFE), and coin 2 clears
        // bit 1 of the other (0x3F becomes 0x3D).
        in.p1 = 0x05;
        in.p2 = 0x80;
        in.start1 = 1;
        in.coin2 = 1;
        sysio_set_inputs(&in);
        // Power-on.
        cycles = 0;
        frame_base_cycle = 0;
        machine_reset();
        watchdog_deadline = cycles + kWatchdogPeriod;
        pending_irq = 4;
    }

    static uint8_t ram8(uint32_t o) { return work_ram[o]; }
    // Work RAM is held in guest byte order, high byte first, so values are put together by hand
    // and not read through a wider pointer.
    static uint32_t ram16(uint32_t o) { return (work_ram[o] << 8) | work_ram[o + 1]; }
    static uint32_t ram32(uint32_t o) { return (ram16(o) << 16) | ram16(o + 2); }

    static void run_frames(int n) {
        for (int i = 0; i < n; ++i) {
            const int64_t base = frame_base_cycle;
            // Each target is counted from the frame's base and not from the current cycle, so an
            // instruction that runs past one line's end does not push later lines back.
            for (int k = 1; k <= kLinesPerFrame; ++k) run_until(base + kCyclesPerLine * k);
            frame_base_cycle = base + kCyclesPerFrame;
        }
    }
};

TEST_P(GuestProgramTest, RunsFromResetAndStoresWhatItSaw) {
    EXPECT_EQ(cpu.pc, guest::kEntry);
    EXPECT_EQ(cpu.addr_regs[7], guest::kStackTop);
    run_frames(1);
    EXPECT_EQ(ram8(guest::kDone), 0x5A);
    EXPECT_EQ(ram8(guest::kBoots), 1);
    EXPECT_EQ(ram8(guest::kP1), 0xFA);
    EXPECT_EQ(ram8(guest::kP2), 0x7F);
    EXPECT_EQ(ram8(guest::kStatusB), 0xFE) << "start 1 held, cabinet bit set";
    EXPECT_EQ(ram8(guest::kStatusA), 0x3D) << "coin 2 held";
    // The same address 0 is read twice: with the vector select off it shows the program ROM's
    // marker, and with it on again the first system ROM vector, which is the initial stack
    // pointer.
    EXPECT_EQ(ram32(guest::kPromLong0), guest::kPromMarker);
    EXPECT_EQ(ram32(guest::kVectorLong0), guest::kStackTop);
    EXPECT_EQ(ram32(guest::kBank1Long), guest::kBank1Marker);
    EXPECT_EQ(ram32(guest::kBank0Long), guest::kBank0Marker);
    EXPECT_EQ(ram16(guest::kBackupWord), 0x1234u) << "the write while locked was dropped";
    // These three follow from the guest's last switch writes: bank 0, vectors on, backup RAM
    // locked, which leaves its page without a write pointer.
    EXPECT_EQ(prom_bank, 0u);
    EXPECT_EQ(read_pages[0], vector_page);
    EXPECT_EQ(write_pages[0xD0], nullptr);
    const uint32_t turns = ram32(guest::kLoopCount);
    EXPECT_GT(turns, 1000u);
    EXPECT_GT(interpreted_instructions, 0u) << "both modes count what the interpreter ran";
}

TEST_P(GuestProgramTest, WatchdogFiresEveryPeriodOnlyAfterKickingStops) {
    // Seven watchdog periods of kicking: no reset.
    run_frames(60);
    EXPECT_EQ(ram8(guest::kBoots), 1);
    // Each kick moves the deadline to one period after the kick, so it must lie ahead of the
    // current cycle by no more than a period.
    EXPECT_GT(watchdog_deadline, cycles);
    EXPECT_LE(watchdog_deadline, cycles + kWatchdogPeriod);

    work_ram[guest::kStopKicking] = 1;
    run_until(cycles + 768);  // let a kick already under way finish
    int64_t due = watchdog_deadline;
    // Three resets take little more than three periods, so five is a limit that makes the test
    // fail instead of looping forever.
    const int64_t give_up = cycles + 5 * kWatchdogPeriod;
    std::vector<int64_t> resets;
    while (resets.size() < 3) {
        run_until(cycles + kCyclesPerLine);
        // With kicking stopped, a changed deadline means a reset, and the new deadline less one
        // period gives the cycle at which it happened. The stop byte lies in work RAM, which the
        // reset leaves alone, so the restarted program does not kick either and the next period
        // runs out too.
        if (watchdog_deadline != due) {
            const int64_t at = watchdog_deadline - kWatchdogPeriod;
            EXPECT_GE(at, due);
            EXPECT_LT(at, due + 64) << "handled at the first instruction boundary past the deadline";
            resets.push_back(at);
            due = watchdog_deadline;
        }
        ASSERT_LT(cycles, give_up);
    }
    // Each deadline is set from the actual reset and not from the previous deadline, so a late
    // reset delays the next one and the gap is never shorter than a period.
    for (size_t i = 1; i < resets.size(); ++i) {
        EXPECT_GE(resets[i] - resets[i - 1], kWatchdogPeriod);
        EXPECT_LT(resets[i] - resets[i - 1], kWatchdogPeriod + 64);
    }
    // The last reset may fall at the very end of a slice, before the guest's first instruction has
    // counted the boot. One more line lets it run, giving 1 power-on plus 3 resets.
    run_until(cycles + kCyclesPerLine);  // the program starts again
    EXPECT_EQ(ram8(guest::kBoots), 4) << "work RAM survives each reset";
    EXPECT_EQ(ram16(guest::kBackupWord), 0x1234u);
}

// The value goes to exec_init as its last argument: 1 for interpreter only, 0 for mixed.
INSTANTIATE_TEST_SUITE_P(Modes, GuestProgramTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("InterpreterOnly") : std::string("Mixed");
                         });

}  // namespace
