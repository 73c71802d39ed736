// The YM2610 register mirror and its two timers in Z80 cycles, the timer
// interrupt, the Z80 catch-up arithmetic and the sample ring.
#include <climits>

#include "sound/neogeo_ym.h"
#include "tests/sound/sound_fixture.h"

namespace {

void reg_a(uint8_t reg, uint8_t value) {
    ym_port_write(4, reg);
    ym_port_write(5, value);
}

struct PeriodCase {
    uint8_t r24, r25, r26;
    int64_t period_a, period_b;
};

TEST_F(SoundTest, TimerPeriodsFromTheRegisters) {
    const PeriodCase cases[] = {
        {0xFF, 0x03, 0xFF, 72, 1152},
        {0x00, 0x00, 0x00, 73728, 294912},
        {0xFF, 0xFC, 0x00, 288, 294912},     // only the low two bits of 0x25 count
        {0x80, 0x01, 0x80, (1024 - 0x201) * 72, 128 * 1152},
        {0xFD, 0x02, 198, 720, 58 * 1152},   // the demo's tick: about 60 Hz
    };
    for (const auto& c : cases) {
        reg_a(0x24, c.r24);
        reg_a(0x25, c.r25);
        reg_a(0x26, c.r26);
        EXPECT_EQ(ym_timer_a_period(), c.period_a) << int(c.r24) << " " << int(c.r25);
        EXPECT_EQ(ym_timer_b_period(), c.period_b) << int(c.r26);
    }
}

class YmTimers : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        z80_time = 1000;
        reg_a(0x24, 0xFD);  // TA = 0x3F6: 720 cycles
        reg_a(0x25, 0x02);
        reg_a(0x26, 0xFF);  // TB = 0xFF: 1,152 cycles
    }
};

TEST_F(YmTimers, TimerAOverflowsAtItsDueCycleAndStaysLoaded) {
    reg_a(0x27, 0x05);  // load and enable A
    EXPECT_EQ(ym_timer_a_due, 1720);
    EXPECT_EQ(ym_timer_b_due, kSoundNever);
    ym_timers_fire(1719);
    EXPECT_EQ(ym_mirror.status, 0);
    ym_timers_fire(1720);  // a due time equal to now fires
    EXPECT_EQ(ym_mirror.status, 1);
    EXPECT_EQ(ym_timer_a_due, 2440);
    z80_time = 1800;
    EXPECT_EQ(ym_port_read(4), 1);
    reg_a(0x27, 0x15);  // clear the flag; load already set: same schedule
    EXPECT_EQ(ym_mirror.status, 0);
    EXPECT_EQ(ym_timer_a_due, 2440);
}

TEST_F(YmTimers, FlagDisabledTimerRunsSilently) {
    reg_a(0x27, 0x01);
    ym_timers_fire(1000 + 720 * 5);
    EXPECT_EQ(ym_mirror.status, 0);
    EXPECT_EQ(ym_timer_a_due, 1000 + 720 * 6);
}

TEST_F(YmTimers, StoppingKeepsTheFlagsUntilReset) {
    reg_a(0x27, 0x0F);  // both loaded and enabled
    ym_timers_fire(1000 + 1152);
    EXPECT_EQ(ym_mirror.status, 3);
    z80_time = 3000;
    reg_a(0x27, 0x00);
    EXPECT_EQ(ym_timer_a_due, kSoundNever);
    EXPECT_EQ(ym_timer_b_due, kSoundNever);
    ym_timers_fire(1000000);
    EXPECT_EQ(ym_mirror.status, 3);
    reg_a(0x27, 0x20);
    EXPECT_EQ(ym_mirror.status, 1);
    reg_a(0x27, 0x10);
    EXPECT_EQ(ym_mirror.status, 0);
}

TEST_F(YmTimers, CatchUpAcrossManyPeriodsFiresOncePerPeriod) {
    reg_a(0x24, 0xFF);
    reg_a(0x25, 0x03);  // 72 cycles
    reg_a(0x27, 0x01);
    const int64_t first = ym_timer_a_due;
    ym_timers_fire(first + 72 * 10 + 5);
    EXPECT_EQ(ym_timer_a_due, first + 72 * 11);
}

TEST_F(YmTimers, NewPeriodTakesEffectFromTheNextOverflow) {
    reg_a(0x27, 0x05);
    EXPECT_EQ(ym_timer_a_due, 1720);
    z80_time = 1100;
    reg_a(0x24, 0xFF);
    reg_a(0x25, 0x03);
    EXPECT_EQ(ym_timer_a_due, 1720);
    ym_timers_fire(1720);
    EXPECT_EQ(ym_timer_a_due, 1792);
}

TEST_F(YmTimers, TimerBAndItsLoadEdge) {
    reg_a(0x27, 0x0A);
    EXPECT_EQ(ym_timer_b_due, 1000 + 1152);
    z80_time = 1500;
    reg_a(0x27, 0x2A);  // load bit already set: no restart
    EXPECT_EQ(ym_timer_b_due, 1000 + 1152);
    reg_a(0x27, 0x00);
    reg_a(0x27, 0x0A);  // 0 -> 1: restarts from now
    EXPECT_EQ(ym_timer_b_due, 1500 + 1152);
    ym_timers_fire(1500 + 1152);
    EXPECT_EQ(ym_mirror.status, 2);
}

TEST_F(YmTimers, SideBWritesMirrorWithoutTimerEffect) {
    ym_port_write(6, 0x27);
    ym_port_write(7, 0x0F);
    EXPECT_EQ(ym_mirror.regs[1][0x27], 0x0F);
    EXPECT_EQ(ym_mirror.mode, 0);
    EXPECT_EQ(ym_timer_a_due, kSoundNever);
    EXPECT_EQ(ym_timer_b_due, kSoundNever);
    EXPECT_EQ(ym_mirror.addr_latch[0], 0x26);  // side A's latch untouched
}

TEST_F(YmTimers, StatusReadsComeFromTheMirror) {
    reg_a(0x30, 0x12);
    ym_port_write(6, 0x30);  // side B's latch is another register
    ym_port_write(7, 0x99);
    EXPECT_EQ(ym_port_read(5), 0x12);
    EXPECT_EQ(ym_mirror.regs[1][0x30], 0x99);
    EXPECT_EQ(ym_port_read(7), 0);
    reg_a(0x27, 0x05);
    z80_time = 1720;  // the read brings the timers up to date first
    EXPECT_EQ(ym_port_read(4), 1);
    EXPECT_EQ(ym_port_read(6), 0);  // no ADPCM has ended
}

// A Z80 program that starts timer A (720 cycles) with its flag enabled,
// halts, and in its IM 1 handler counts the interrupt at F900 and clears
// the flag with 0x15. Were the line not re-driven from the flags, or not
// dropped by the clear, the count would be off by far.
TEST_F(SoundTest, TimerFlagDrivesTheZ80Interrupt) {
    poke(sm1, 0x0000, {0x31, 0xF0, 0xFF,                          // LD SP,FFF0
                       0xED, 0x56,                                // IM 1
                       0x3E, 0x24, 0xD3, 0x04, 0x3E, 0xFD, 0xD3, 0x05,
                       0x3E, 0x25, 0xD3, 0x04, 0x3E, 0x02, 0xD3, 0x05,
                       0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x05, 0xD3, 0x05,
                       0xFB,                                      // EI
                       0x76,                                      // HALT
                       0x18, 0xFD});                              // JR to the HALT
    poke(sm1, 0x0038, {0xF5,                                      // PUSH AF
                       0x3A, 0x00, 0xF9, 0x3C, 0x32, 0x00, 0xF9,  // (F900)++
                       0x3E, 0x27, 0xD3, 0x04, 0x3E, 0x15, 0xD3, 0x05,
                       0xF1,                                      // POP AF
                       0xFB,                                      // EI
                       0xED, 0x4D});                              // RETI
    boot();
    run_to(200);
    ASSERT_EQ(ym_mirror.mode, 0x05);
    const int64_t first = ym_timer_a_due;
    ASSERT_GT(first, 200);
    run_to(first - 1);
    EXPECT_EQ(sound_ram[0x100], 0);
    run_to(first + 720 * 50 + 360);
    EXPECT_EQ(sound_ram[0x100], 51);
    EXPECT_EQ(ym_mirror.status, 0);
}

TEST_F(SoundTest, CatchUpArithmetic) {
    cycles = 1000;
    audio_reset();
    EXPECT_EQ(z80_time, 333);
    EXPECT_EQ(samples_generated, 4);
    EXPECT_EQ(sound_z80.tstates, 0);

    // The patterned ROM is replaced by NOPs: 4 T-states each.
    std::fill(sm1.begin(), sm1.end(), 0);
    cycles = 3 * 1000 + 2;  // target 1000
    audio_catch_up();
    EXPECT_EQ(z80_time, 1001);  // 333 + 167 x 4: the last step runs past
    const int32_t t = sound_z80.tstates;
    audio_catch_up();  // already there: nothing runs
    EXPECT_EQ(sound_z80.tstates, t);
    cycles = 3 * 1001;
    audio_catch_up();
    EXPECT_EQ(sound_z80.tstates, t);
    cycles = 3 * 1002;
    audio_catch_up();
    EXPECT_EQ(z80_time, 1005);

    // The core's counter wraps; the clock goes on by unsigned differences.
    sound_z80.tstates = INT32_MAX - 5;
    cycles = 3 * 1100;
    audio_catch_up();
    EXPECT_EQ(z80_time, 1101);
}

// ---- the ring

std::vector<StereoFrame> drain_all() {
    std::vector<StereoFrame> out, chunk(4096);
    for (;;) {
        int n = audio_drain(chunk.data(), 4096);
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        if (n < 4096) return out;
    }
}

TEST_F(SoundTest, RingKeepsTheNewest16384Frames) {
    std::fill(sm1.begin(), sm1.end(), 0x76);  // HALT: the Z80 idles
    boot();
    sample_ring.read_index = 1000;  // start mid-ring so the pieces wrap
    // 10,000 silent frames, then the SSG's channel A at full level with
    // tone and noise off: a constant, non-zero output.
    run_to(72 * 10000);
    reg_a(0x07, 0x3F);
    reg_a(0x08, 0x0F);
    run_to(72 * 20000);
    audio_generate();
    EXPECT_EQ(samples_generated, 20000);
    EXPECT_EQ(sample_ring.fill_count, 16384u);
    EXPECT_EQ(sample_ring.read_index, (1000u + 20000u) & 0x3FFF);
    std::vector<StereoFrame> got = drain_all();
    ASSERT_EQ(got.size(), 16384u);
    // Kept: frames 3,616 to 19,999; the loud part starts at frame 10,000.
    const size_t loud = 10000 - 3616;
    for (size_t i = 0; i + 2 < loud; ++i) ASSERT_EQ(got[i].left, 0) << i;
    for (size_t i = loud + 2; i < got.size(); ++i) {
        ASSERT_GT(got[i].left, 1000) << i;
        ASSERT_EQ(got[i].left, got[i].right) << i;  // the SSG is on both sides
    }
    EXPECT_EQ(sample_ring.fill_count, 0u);
}

TEST_F(SoundTest, DrainMovesAtMostMax) {
    std::fill(sm1.begin(), sm1.end(), 0x76);
    boot();
    std::vector<StereoFrame> out(4096);
    cycles = 3 * 72 * 5000;
    EXPECT_EQ(audio_drain(out.data(), 4096), 4096);
    EXPECT_EQ(sample_ring.fill_count, 904u);
    EXPECT_EQ(audio_drain(out.data(), 4096), 904);
    EXPECT_EQ(audio_drain(out.data(), 4096), 0);
    // A video frame's worth: 938 or 939 frames.
    cycles += 202752;
    const int n = audio_drain(out.data(), 4096);
    EXPECT_TRUE(n == 938 || n == 939) << n;
}

TEST_F(SoundTest, RegisterWriteMakesEarlierFramesWithTheOldState) {
    std::fill(sm1.begin(), sm1.end(), 0x76);
    boot();
    z80_time = 72 * 100;
    reg_a(0x07, 0x3F);
    EXPECT_EQ(samples_generated, 100);  // generated up to the write
    reg_a(0x08, 0x0F);
    z80_time = 72 * 200;
    audio_generate();
    std::vector<StereoFrame> got = drain_all();
    ASSERT_EQ(got.size(), 200u);
    EXPECT_EQ(got[97].left, 0);
    EXPECT_GT(got[150].left, 1000);
}

}  // namespace
