// SSG seen from its output stream: tone and noise periods, fixed levels,
// envelope shapes, and register read-back.
#include <gtest/gtest.h>

#include "sound/ym2610/ym_tables.h"
#include "tests/ym2610/ym_rig.h"

using ymtest::Rig;

namespace {

// One channel at level index i, alone, as the SSG stream shows it.
int32_t level_out(int i) { return 2 * ymfm::ssg_levels[i] / 3; }

TEST(YmSsg, TonePeriods) {
    struct Case {
        int channel, tp;
    };
    const Case cases[] = {{0, 20}, {1, 100}, {2, 284}, {0, 1000}, {1, 4095}, {2, 57}};
    for (const Case& c : cases) {
        Rig rig;
        rig.w0(uint8_t(2 * c.channel), uint8_t(c.tp & 0xFF));
        rig.w0(uint8_t(2 * c.channel + 1), uint8_t(c.tp >> 8));
        rig.w0(0x07, uint8_t(0x3F & ~(1 << c.channel)));  // this tone only
        rig.w0(uint8_t(0x08 + c.channel), 0x0F);
        const auto x = rig.run(55556).ssg;
        const double want = 125000.0 / c.tp;  // master / (64 * TP)
        EXPECT_NEAR(ymtest::measure_freq(x, level_out(31) / 2.0), want, want * 1e-3)
            << "channel " << c.channel << " TP " << c.tp;
        EXPECT_EQ(ymtest::peak(x), level_out(31));
    }
}

TEST(YmSsg, NoiseFollowsTheLfsrAtItsPeriod) {
    for (int np : {10, 31}) {
        Rig rig;
        rig.w0(0x06, uint8_t(np));
        rig.w0(0x07, 0x37);  // noise on channel A only
        rig.w0(0x08, 0x0F);
        const int shifts = 1500;
        const double ticks_per_shift = 2.0 * np;
        const auto x = rig.run(size_t(shifts * ticks_per_shift / 4.5) + 10).ssg;
        // x^17 + x^14 + 1, seeded with 1, output bit 0.
        uint32_t lfsr = 1;
        int mismatches = 0;
        for (int k = 1; k < shifts; k++) {
            const uint32_t bit = (lfsr ^ (lfsr >> 3)) & 1;
            lfsr = (lfsr >> 1) | (bit << 16);
            // A sample wholly inside the k-th shift's interval.
            const size_t s = size_t((k * ticks_per_shift + ticks_per_shift / 2) / 4.5);
            const int32_t want = (lfsr & 1) ? level_out(31) : 0;
            if (x[s] != want) mismatches++;
        }
        EXPECT_EQ(mismatches, 0) << "NP " << np;
    }
}

TEST(YmSsg, FixedLevelsUseTheOddSteps) {
    // Tone and noise both disabled: the channel outputs its level as DC.
    for (int amp = 0; amp < 16; amp++) {
        Rig rig;
        rig.w0(0x07, 0x3F);
        rig.w0(0x09, uint8_t(amp));
        const auto x = rig.run(10).ssg;
        EXPECT_EQ(x.back(), amp ? level_out(2 * amp + 1) : 0) << "amp " << amp;
    }
    // Three channels at full level fill the stream.
    Rig rig;
    rig.w0(0x07, 0x3F);
    for (uint8_t r : {0x08, 0x09, 0x0A}) rig.w0(r, 0x0F);
    EXPECT_EQ(rig.run(4).ssg.back(), 32764);
}

TEST(YmSsg, EnvelopeShapes) {
    // Level against steps since the shape write, as the shape bits define it.
    auto shape_level = [](int shape, int t) {
        const bool cont = shape & 8, att = shape & 4, alt = shape & 2, hold = shape & 1;
        if ((hold || !cont) && t >= 32) return (cont && att != alt) ? 31 : 0;
        bool up = att;
        if (alt && ((t / 32) & 1)) up = !up;
        return up ? t % 32 : 31 - t % 32;
    };
    // The picture each shape is known by, sampled at steps 0, 31, 32, 63, 64, 95.
    const char* pictures[16] = {"\\___", "\\___", "\\___", "\\___", "/___", "/___", "/___", "/___",
                                "\\\\\\\\", "\\___", "\\/\\/", "\\~~~", "////", "/~~~", "/\\/\\", "/___"};
    for (int shape = 0; shape < 16; shape++) {
        Rig rig;
        rig.w0(0x07, 0x3F);
        rig.w0(0x08, 0x10);
        rig.w0(0x0B, 45);  // 45 ticks per step: 10 samples
        rig.w0(0x0C, 0);
        rig.w0(0x0D, uint8_t(shape));
        const auto x = rig.run(970).ssg;
        for (int t = 0; t < 96; t++)
            ASSERT_EQ(x[size_t(10 * t + 5)], level_out(shape_level(shape, t))) << "shape " << shape << " step " << t;
        // Cross-check the rule against the pictures: each character is one sweep.
        for (int sweep = 0; sweep < 3; sweep++) {
            const char ch = pictures[shape][sweep];
            const int first = shape_level(shape, 32 * sweep), last = shape_level(shape, 32 * sweep + 31);
            if (ch == '\\') {
                EXPECT_TRUE(first == 31 && last == 0) << shape;
            }
            if (ch == '/') {
                EXPECT_TRUE(first == 0 && last == 31) << shape;
            }
            if (ch == '_') {
                EXPECT_TRUE(first == 0 && last == 0) << shape;
            }
            if (ch == '~') {
                EXPECT_TRUE(first == 31 && last == 31) << shape;
            }
        }
    }
}

TEST(YmSsg, ShapeWriteRestartsTheEnvelope) {
    Rig rig;
    rig.w0(0x07, 0x3F);
    rig.w0(0x08, 0x10);
    rig.w0(0x0B, 45);
    rig.w0(0x0D, 0x0D);  // rise, then hold at the top
    EXPECT_EQ(rig.run(1000).ssg.back(), level_out(31));
    rig.w0(0x0D, 0x0D);
    EXPECT_LE(rig.run(3).ssg.back(), level_out(1));
}

TEST(YmSsg, RegistersReadBackThroughTheDataPort) {
    Rig rig;
    for (uint8_t r = 0; r < 0x0E; r++) rig.w0(r, uint8_t(0x11 * (r + 1)));
    for (uint8_t r = 0; r < 0x0E; r++) {
        rig.chip->write(0, r);
        EXPECT_EQ(rig.chip->read(1), uint8_t(0x11 * (r + 1))) << int(r);
    }
    // FM and ADPCM registers are write-only.
    rig.w0(0x30, 0x71);
    rig.chip->write(0, 0x30);
    EXPECT_EQ(rig.chip->read(1), 0);
    rig.w0(0x12, 0x34);
    rig.chip->write(0, 0x12);
    EXPECT_EQ(rig.chip->read(1), 0);
}

}  // namespace
