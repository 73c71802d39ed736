// ADPCM-A and ADPCM-B seen from outside: samples made by the reference
// encoders are played from sample memory and compared with what the encoder
// knows the decoder must give; end flags, levels, pan and pitch.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ym2610/adpcm_codec.h"
#include "tests/ym2610/ym_rig.h"

using ymtest::Rig;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int> tone(size_t n, double period, double amp) {
    std::vector<int> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = int(std::lround(amp * std::sin(2 * kPi * double(i) / period) * (1.0 - 0.5 * double(i) / double(n))));
    return s;
}

// Puts an ADPCM-A sample of `blocks` 256-byte blocks at `start_block` and
// sets channel n's addresses; returns the encoder with its decoded values.
ymtest::AdpcmAEncoder load_a(Rig& rig, int n, int start_block, int blocks, double period) {
    ymtest::AdpcmAEncoder enc;
    const auto bytes = enc.encode_all(tone(size_t(512 * blocks), period, 1500));
    std::copy(bytes.begin(), bytes.end(), rig.host.mem.begin() + start_block * 256);
    const int end_block = start_block + blocks - 1;
    rig.w1(uint8_t(0x10 + n), uint8_t(start_block & 0xFF));
    rig.w1(uint8_t(0x18 + n), uint8_t(start_block >> 8));
    rig.w1(uint8_t(0x20 + n), uint8_t(end_block & 0xFF));
    rig.w1(uint8_t(0x28 + n), uint8_t(end_block >> 8));
    return enc;
}

TEST(YmAdpcmA, RoundTripLevelsAndPan) {
    struct Case {
        int channel, il, atl;
        uint8_t pan;  // 0x80 L, 0x40 R
    };
    const Case cases[] = {{0, 31, 63, 0xC0}, {1, 23, 63, 0x80}, {2, 31, 59, 0x40}, {3, 20, 50, 0xC0},
                          {4, 0, 32, 0xC0},  {5, 31, 0, 0xC0},  {5, 10, 42, 0xC0}};
    for (const Case& c : cases) {
        Rig rig;
        const auto enc = load_a(rig, c.channel, 0x10 + 4 * c.channel, 2, 37.0);
        rig.w1(0x01, uint8_t(c.atl));
        rig.w1(uint8_t(0x08 + c.channel), uint8_t(c.pan | c.il));
        rig.w1(0x00, uint8_t(1 << c.channel));
        const size_t nibbles = enc.decoded.size();
        const auto s = rig.run(3 * nibbles + 10);

        const int v = (31 - c.il) + (63 - c.atl);
        int errors = 0;
        for (size_t j = 0; j < nibbles; j++) {
            const int x = enc.decoded[j];
            const int want = v >= 63 ? 0 : ((16 * x * (15 - v % 8)) >> (5 + v / 8)) & ~3;
            // Nibble j is decoded on envelope tick j + 1, the FM sample 3j + 2.
            for (size_t i = 3 * j + 2; i < 3 * j + 5; i++) {
                if (s.l[i] != ((c.pan & 0x80) ? want : 0)) errors++;
                if (s.r[i] != ((c.pan & 0x40) ? want : 0)) errors++;
            }
        }
        EXPECT_EQ(errors, 0) << "channel " << c.channel << " IL " << c.il << " ATL " << c.atl;
        EXPECT_EQ(s.l.back(), 0);
        EXPECT_EQ(s.r.back(), 0);
    }
}

TEST(YmAdpcmA, DecodesCloseToTheSource) {
    Rig rig;
    const auto src = tone(1024, 37.0, 1500);
    const auto enc = load_a(rig, 0, 0x20, 2, 37.0);
    rig.w1(0x01, 0x3F);
    rig.w1(0x00, 0x01);
    const auto s = rig.run(3 * 1024 + 3);
    double err2 = 0, sig2 = 0;
    for (size_t j = 0; j < 1024; j++) {
        const double got = s.l[3 * j + 2] / 7.5;  // full level: 16 * 15 / 32
        err2 += (got - src[j]) * (got - src[j]);
        sig2 += double(src[j]) * src[j];
    }
    EXPECT_LT(std::sqrt(err2 / sig2), 0.1);
}

TEST(YmAdpcmA, EndFlagsRaiseClearAndMask) {
    Rig rig;
    const auto enc = load_a(rig, 3, 0x40, 1, 20.0);
    const size_t end_sample = 3 * 512 + 2;  // tick 513 finds the end address
    rig.w1(0x00, 0x08);
    rig.run(end_sample);
    EXPECT_EQ(rig.chip->read(2), 0);
    rig.run(1);
    EXPECT_EQ(rig.chip->read(2), 0x08);
    EXPECT_EQ(rig.chip->read(0), 0) << "end flags are not timer flags";

    // A restart does not clear it; 0x1C does, and masks it while set.
    rig.w1(0x00, 0x08);
    EXPECT_EQ(rig.chip->read(2), 0x08);
    rig.w0(0x1C, 0x08);
    EXPECT_EQ(rig.chip->read(2), 0);
    rig.run(end_sample + 1);
    EXPECT_EQ(rig.chip->read(2), 0) << "an end while masked is not raised";
    rig.w0(0x1C, 0x00);
    EXPECT_EQ(rig.chip->read(2), 0) << "nor does it appear on unmasking";
    rig.w1(0x00, 0x08);
    rig.run(end_sample + 1);
    EXPECT_EQ(rig.chip->read(2), 0x08);
}

TEST(YmAdpcmA, DumpStopsWithoutEndFlag) {
    Rig rig;
    load_a(rig, 1, 0x10, 4, 20.0);
    load_a(rig, 2, 0x20, 4, 20.0);
    rig.w1(0x01, 0x3F);
    rig.w1(0x00, 0x06);
    EXPECT_GT(ymtest::peak(rig.run(300).l), 0);
    rig.w1(0x00, 0x82);  // dump channel 1 only
    const auto s = rig.run(3000);
    Rig solo;
    load_a(solo, 2, 0x20, 4, 20.0);
    solo.w1(0x01, 0x3F);
    solo.w1(0x00, 0x04);
    const auto ref = solo.run(3300).l;
    EXPECT_TRUE(std::equal(s.l.begin() + 3, s.l.end(), ref.begin() + 303)) << "only channel 2 remains";
    EXPECT_EQ(rig.chip->read(2), 0);
}

// ADPCM-B sample with a period of 64 nibbles, `bytes` long, at block 0x100.
ymtest::AdpcmBEncoder load_b(Rig& rig, int blocks, uint16_t delta_n, uint8_t level = 255, uint8_t pan = 0xC0) {
    ymtest::AdpcmBEncoder enc;
    const auto bytes = enc.encode_all(tone(size_t(512 * blocks), 64.0, 12000));
    std::copy(bytes.begin(), bytes.end(), rig.host.mem.begin() + 0x10000);
    const int end_block = 0x100 + blocks - 1;
    rig.w0(0x12, 0x00);
    rig.w0(0x13, 0x01);
    rig.w0(0x14, uint8_t(end_block & 0xFF));
    rig.w0(0x15, uint8_t(end_block >> 8));
    rig.w0(0x19, uint8_t(delta_n & 0xFF));
    rig.w0(0x1A, uint8_t(delta_n >> 8));
    rig.w0(0x1B, level);
    rig.w0(0x11, pan);
    return enc;
}

TEST(YmAdpcmB, PitchAndEndFlagAtSeveralDeltaN) {
    for (uint16_t dn : {65535, 40000, 16384, 5000}) {
        Rig rig;
        load_b(rig, 4, dn);
        rig.w0(0x10, 0x80);
        const uint64_t nibbles = 4 * 512;
        // The last nibble is taken on the FM sample where the position
        // accumulator carries for the 2048th time.
        const size_t last = size_t((nibbles * 65536 + dn - 1) / dn) - 1;
        const auto s = rig.run(last);
        EXPECT_EQ(rig.chip->read(2) & 0x80, 0) << "dn " << dn;
        rig.run(1);
        EXPECT_EQ(rig.chip->read(2), 0x80) << "dn " << dn;
        const double want = ymtest::kFs * dn / 65536.0 / 64.0;
        EXPECT_NEAR(ymtest::measure_freq(s.l, 0.0, 0), want, want * 3e-3) << "dn " << dn;
        EXPECT_EQ(ymtest::peak(rig.run(100).l), 0) << "silent after the end";
        // Any write to the control register clears the flag.
        rig.w0(0x10, 0x00);
        EXPECT_EQ(rig.chip->read(2), 0);
    }
}

TEST(YmAdpcmB, DecodedValuesInterpolatedAndScaled) {
    // At delta-N 16384 every fourth sample takes a nibble; in between the
    // output slides linearly from the previous decoded value to the new one.
    for (uint8_t level : {255, 128, 37}) {
        Rig rig;
        const auto enc = load_b(rig, 1, 16384, level, 0x80);
        rig.w0(0x10, 0x80);
        const auto s = rig.run(4 * 400 + 3);
        int errors = 0;
        for (size_t j = 1; j < 400; j++) {
            const int64_t xp = enc.decoded[j - 1], x = enc.decoded[j];
            for (int f = 0; f < 4; f++) {
                const int64_t pos = 16384 * f;
                const int64_t y = (xp * (65536 - pos) + x * pos) >> 16;
                const int64_t want = (y * level) >> 9;
                if (s.l[4 * j + 3 + size_t(f)] != want) errors++;
            }
        }
        EXPECT_EQ(errors, 0) << "level " << int(level);
        EXPECT_EQ(ymtest::peak(s.r), 0) << "panned left";
    }
}

TEST(YmAdpcmB, RepeatLoopsWithoutEndFlag) {
    Rig rig;
    load_b(rig, 1, 65535);
    rig.w0(0x10, 0x90);
    const auto s = rig.run(5000);  // about four and a half loops
    EXPECT_EQ(rig.chip->read(2), 0);
    EXPECT_GT(ymtest::peak(s.l, 4000), 5000);
    EXPECT_NEAR(ymtest::measure_freq(s.l), ymtest::kFs * 65535 / 65536.0 / 64.0, 5.0);
    rig.w0(0x10, 0x00);
    EXPECT_EQ(ymtest::peak(rig.run(10).l), 0);
}

TEST(YmAdpcmB, ResetWinsOverStart) {
    for (uint8_t ctrl : {0x81, 0x91}) {
        Rig rig;
        load_b(rig, 1, 65535);
        rig.w0(0x10, ctrl);
        EXPECT_EQ(ymtest::peak(rig.run(1000).l), 0) << "control " << int(ctrl);
        EXPECT_EQ(rig.host.reads_b, 0) << "control " << int(ctrl);
        EXPECT_EQ(rig.chip->read(2), 0) << "stopped by reset, not ended";
        // START alone then plays the same sample.
        rig.w0(0x10, uint8_t(ctrl & ~1));
        EXPECT_GT(ymtest::peak(rig.run(1000).l), 5000) << "control " << int(ctrl);
    }
}

TEST(YmAdpcm, SampleMemoryIsReadByAccessClass) {
    Rig rig;
    load_a(rig, 0, 0x10, 1, 20.0);
    rig.w1(0x00, 0x01);
    rig.run(300);
    EXPECT_GT(rig.host.reads_a, 0);
    EXPECT_EQ(rig.host.reads_b, 0);
    load_b(rig, 1, 30000);
    rig.w0(0x10, 0x80);
    rig.run(300);
    EXPECT_GT(rig.host.reads_b, 0);
}

}  // namespace
