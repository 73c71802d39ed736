// The register block as the guest reaches it: VRAM port, mode word and
// raster counter, display timer, vertical blank and interrupt acknowledge.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/machine.h"
#include "video/video_regs.h"
#include "video/vram.h"

namespace {

constexpr uint32_t kAddr = 0x3C0000, kData = 0x3C0002, kMod = 0x3C0004, kMode = 0x3C0006;
constexpr uint32_t kReloadHi = 0x3C0008, kReloadLo = 0x3C000A, kAck = 0x3C000C;

class VideoRegsTest : public ::testing::Test {
protected:
    void SetUp() override {
        video_regs_reset();
        cycles = 1000;
        frame_base_cycle = 0;
        pending_irq = 0;
        cycle_deadline = kNever;
    }
    void set_reload(uint32_t reload) {
        video_reg_write(kReloadHi, static_cast<uint16_t>(reload >> 16));
        video_reg_write(kReloadLo, static_cast<uint16_t>(reload));
    }
};

struct PortCase {
    uint16_t addr, mod;
    uint32_t lands_at;
    uint16_t next;
};

TEST_F(VideoRegsTest, DataPortWritesLandAndAdvanceWithinTheirArea) {
    const PortCase cases[] = {
        {0x0000, 1, 0x0000, 0x0001},
        {0x7FFF, 1, 0x7FFF, 0x0000},   // wraps within the lower area
        {0xFFFF, 1, 0x87FF, 0x8000},   // upper area mirror; bit 15 kept
        {0x8800, 1, 0x8000, 0x8801},   // mirror of the 2K upper words
        {0x1234, 0, 0x1234, 0x1234},   // modulo 0 hammers one word
        {0x0005, 0x7FFF, 0x0005, 0x0004},
        {0x8000, 0x7FFF, 0x8000, 0xFFFF},
        {0x8200, 0x8001, 0x8200, 0x8201},   // modulo bit 15 cannot flip the area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "addr " << c.addr << " mod " << c.mod);
        video_regs_reset();
        video_reg_write(kMod, c.mod);
        video_reg_write(kAddr, c.addr);
        video_reg_write(kData, 0xBEEF);
        EXPECT_EQ(vram[c.lands_at], 0xBEEF);
        EXPECT_EQ(video_regs.vram_addr, c.next);
    }
}

TEST_F(VideoRegsTest, ReadsSelectByAddressBitsAndDoNotAdvance) {
    video_reg_write(kAddr, 0x8123);
    video_reg_write(kMod, 0x0020);
    vram[0x8123] = 0x5A5A;
    EXPECT_EQ(video_reg_read(kData), 0x5A5A);
    EXPECT_EQ(video_reg_read(kData), 0x5A5A);
    EXPECT_EQ(video_reg_read(kAddr), 0x5A5A);
    EXPECT_EQ(video_reg_read(kReloadHi), 0x5A5A);
    EXPECT_EQ(video_reg_read(kReloadLo), 0x5A5A);
    EXPECT_EQ(video_regs.vram_addr, 0x8123);
    EXPECT_EQ(video_reg_read(kMod), 0x0020);
    EXPECT_EQ(video_reg_read(kAck), 0x0020);
    EXPECT_EQ(video_reg_read(0x3C000E), video_reg_read(kMode));
    // Mirrors every 16 bytes up to 0x3DFFFF.
    video_reg_write(0x3DFFF4, 0x0002);
    EXPECT_EQ(video_regs.vram_mod, 2);
    EXPECT_EQ(video_reg_read(0x3C1234), 0x0002);
}

TEST_F(VideoRegsTest, ModeWriteSplitsFieldsAndRegister14IsIgnored) {
    video_reg_write(kMode, 0x12FF);
    EXPECT_EQ(video_regs.anim_speed, 0x12);
    EXPECT_EQ(video_regs.anim_disable, 1);
    EXPECT_EQ(video_regs.timer_ctrl, 0xF0);
    video_reg_write(kMode, 0x0037);
    EXPECT_EQ(video_regs.anim_speed, 0);
    EXPECT_EQ(video_regs.anim_disable, 0);
    EXPECT_EQ(video_regs.timer_ctrl, 0x30);

    ::VideoRegs before = video_regs;
    video_reg_write(0x3C000E, 0xFFFF);
    EXPECT_EQ(std::memcmp(&before, &video_regs, sizeof before), 0);
}

struct ModeCase {
    int64_t offset;   // cycles - frame_base_cycle
    uint16_t value;   // with anim_counter 13 (phase 5)
};

TEST_F(VideoRegsTest, ModeWordCarriesRasterCounterAndAnimationPhase) {
    const ModeCase cases[] = {
        {0, 0x8005},                   // line 0: counter 0x100
        {767, 0x8005},
        {16 * 768, 0x8805},
        {240 * 768, 0xF805},           // counter 0x1F0
        {255 * 768 + 767, 0xFF85},     // counter 0x1FF
        {256 * 768, 0x7C05},           // counter 0xF8
        {263 * 768, 0x7F85},           // counter 0xFF
        {-1, 0x8005},                  // truncates toward zero: still line 0
        {-767, 0x8005},
        {-768, 0x7F85},                // line -1: counter 0xFF
    };
    anim_counter = 13;
    frame_base_cycle = 5 * 202752;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        cycles = frame_base_cycle + c.offset;
        EXPECT_EQ(video_reg_read(kMode), c.value);
    }
}

TEST_F(VideoRegsTest, TimerLoadsOnlyFromLowHalfWithLoadBit) {
    video_reg_write(kReloadHi, 0x0001);
    EXPECT_EQ(display_timer_deadline(), kNever);
    video_reg_write(kReloadLo, 0x0000);   // load bit clear
    EXPECT_EQ(display_timer_deadline(), kNever);
    EXPECT_EQ(video_regs.timer_reload, 0x00010000u);

    video_reg_write(kMode, 0x0020);
    video_reg_write(kReloadHi, 0x0000);   // high half alone never loads
    EXPECT_EQ(display_timer_deadline(), kNever);
    video_reg_write(kReloadLo, 0x0010);
    EXPECT_EQ(display_timer_deadline(), 1000 + 2 * 0x10 + 2);
    EXPECT_EQ(cycle_deadline, 1000 + 2 * 0x10 + 2);   // the running slice ends there
}

TEST_F(VideoRegsTest, TimerReloadExtremes) {
    video_reg_write(kMode, 0x0020);
    set_reload(0);
    EXPECT_EQ(display_timer_deadline(), 1002);

    // The reload is widened before doubling.
    set_reload(0xFFFFFFFE);
    EXPECT_EQ(display_timer_deadline(), 1000 + 2 * int64_t{0xFFFFFFFE} + 2);

    cycle_deadline = kNever;
    set_reload(0xFFFFFFFF);
    EXPECT_EQ(display_timer_deadline(), kNever);
    EXPECT_EQ(cycle_deadline, kNever);
}

TEST_F(VideoRegsTest, RepeatCountsFromDueCycleNotFromLateExpiry) {
    video_reg_write(kMode, 0x00B0);   // irq, load on write, repeat
    set_reload(0);
    ASSERT_EQ(display_timer_deadline(), 1002);
    cycles = 1010;   // run-until overshot
    display_timer_expire();
    EXPECT_EQ(pending_irq, 2);
    EXPECT_EQ(display_timer_deadline(), 1004);
    display_timer_expire();
    EXPECT_EQ(display_timer_deadline(), 1006);

    cycles = 2000;
    set_reload(99);
    ASSERT_EQ(display_timer_deadline(), 2200);
    cycles = 2300;
    display_timer_expire();
    EXPECT_EQ(display_timer_deadline(), 2200 + 200);
}

TEST_F(VideoRegsTest, ExpiryWithoutRepeatOrWithNeverReloadStops) {
    video_reg_write(kMode, 0x0030);
    set_reload(5);
    display_timer_expire();
    EXPECT_EQ(pending_irq, 2);
    EXPECT_EQ(display_timer_deadline(), kNever);

    // Repeat with reload ~0: raises the interrupt once, then stays off.
    pending_irq = 0;
    set_reload(5);
    video_reg_write(kMode, 0x00B0);
    video_reg_write(kReloadHi, 0xFFFF);
    video_reg_write(kMode, 0x0090);   // keep the pending load from re-arming
    video_reg_write(kReloadLo, 0xFFFF);
    ASSERT_NE(display_timer_deadline(), kNever);
    display_timer_expire();
    EXPECT_EQ(pending_irq, 2);
    EXPECT_EQ(display_timer_deadline(), kNever);

    // Interrupt disabled: the timer still runs but raises nothing.
    pending_irq = 0;
    video_reg_write(kMode, 0x00A0);
    set_reload(3);
    display_timer_expire();
    EXPECT_EQ(pending_irq, 0);
    EXPECT_EQ(display_timer_deadline(), 1008 + 8);
}

struct AckCase {
    uint16_t value;
    uint8_t after;   // from all three pending
};

TEST_F(VideoRegsTest, AcknowledgeClearsBitsInReverseOrder) {
    const AckCase cases[] = {{7, 0}, {0, 7}, {1, 3}, {2, 5}, {4, 6}, {0xFFF8, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        pending_irq = 7;
        video_reg_write(kAck, c.value);
        EXPECT_EQ(pending_irq, c.after);
    }
}

TEST_F(VideoRegsTest, VblankStepsAnimationEverySpeedPlusOneFrames) {
    video_reg_write(kMode, 0x0200);   // speed 2
    int steps[7];
    for (int& s : steps) {
        video_vblank();
        s = anim_counter;
    }
    EXPECT_EQ(pending_irq, 1);
    const int expected[7] = {1, 1, 1, 2, 2, 2, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(steps[i], expected[i]) << i;

    video_reg_write(kMode, 0x0000);
    for (int i = 0; i < 300; ++i) video_vblank();
    EXPECT_EQ(anim_counter, static_cast<uint8_t>(3 + 300 - 2));   // countdown 2 drains first
}

TEST_F(VideoRegsTest, DisabledAnimationStillRaisesVblankAndLoadsTimer) {
    video_reg_write(kMode, 0x0348);   // speed 3, disable, load at vblank
    video_regs.anim_countdown = 2;
    set_reload(0x100);
    cycles = kVblankCycle;
    video_vblank();
    EXPECT_EQ(pending_irq, 1);
    EXPECT_EQ(anim_counter, 0);
    EXPECT_EQ(video_regs.anim_countdown, 2);
    EXPECT_EQ(display_timer_deadline(), kVblankCycle + 0x202);
    EXPECT_EQ(cycle_deadline, kVblankCycle + 0x202);
}

TEST_F(VideoRegsTest, VblankLoadCountsFromTheBlankWhateverTheSliceOvershot) {
    // The frame loop raises the blank once cycles have reached it; how far
    // they went past it depends on the instruction or block that crossed it
    // (up to a 7,674-cycle straight run of translated code).
    frame_base_cycle = 5 * kCyclesPerFrame;
    const int64_t blank = frame_base_cycle + kVblankCycle;
    for (int64_t overshoot : {0, 1, 10, 244, 7674}) {
        SCOPED_TRACE(overshoot);
        video_reg_write(kMode, 0x00D0);   // interrupt, load at the blank, repeat
        set_reload(17952);
        cycles = blank + overshoot;
        cycle_deadline = kNever;
        video_vblank();
        EXPECT_EQ(display_timer_deadline(), blank + 2 * 17952 + 2);
        EXPECT_EQ(cycle_deadline, blank + 2 * 17952 + 2);
    }
    // A reload written by the guest still counts from the write.
    video_reg_write(kMode, 0x0030);
    cycles = blank + 99;
    set_reload(17952);
    EXPECT_EQ(display_timer_deadline(), blank + 99 + 2 * 17952 + 2);
}

TEST_F(VideoRegsTest, ResetClearsControllerButKeepsModuloOne) {
    video_reg_write(kMode, 0xFFF8);
    set_reload(0x1234);
    video_reg_write(kReloadLo, 0x10);
    video_reg_write(kAddr, 0x8010);
    video_reg_write(kData, 7);
    video_vblank();
    video_regs_reset();
    EXPECT_EQ(vram[0x8010], 0);
    EXPECT_EQ(video_regs.vram_addr, 0);
    EXPECT_EQ(video_regs.vram_mod, 1);
    EXPECT_EQ(video_regs.anim_speed, 0);
    EXPECT_EQ(video_regs.anim_countdown, 0);
    EXPECT_EQ(video_regs.anim_disable, 0);
    EXPECT_EQ(video_regs.timer_ctrl, 0);
    EXPECT_EQ(video_regs.timer_reload, 0u);
    EXPECT_EQ(anim_counter, 0);
    EXPECT_EQ(display_timer_deadline(), kNever);
    // Reload 0 after a reset: the first load fires two cycles later.
    video_reg_write(kMode, 0x0040);
    video_vblank();
    EXPECT_EQ(display_timer_deadline(), kVblankCycle + 2);
}

}  // namespace
