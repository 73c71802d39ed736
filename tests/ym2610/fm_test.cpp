// FM unit seen from the output streams: pitch, level, envelope timing,
// algorithms, special mode, LFO, pan and the channel mask.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/ym2610/ym_tables.h"
#include "tests/ym2610/ym_rig.h"

using ymtest::Rig;
using ymtest::Streams;

namespace {

int exp_rom(int i) { return int(std::lround((std::pow(2.0, i / 256.0) - 1.0) * 1024.0)); }

// Carrier output peak for attenuation e (phase at the top of the sine). The
// halving of a negative value rounds down, so the negative peak is the larger.
int carrier_peak(int e) {
    const int t = 4 * e;
    return (((4 * (exp_rom(255 - (t & 255)) + 1024)) >> (t >> 8)) + 1) >> 1;
}

TEST(YmTables, RomCheckValues) {
    EXPECT_EQ(ymfm::fm_log_sine[0], 2137);
    EXPECT_EQ(ymfm::fm_log_sine[1], 1731);
    EXPECT_EQ(ymfm::fm_log_sine[2], 1543);
    EXPECT_EQ(ymfm::fm_log_sine[3], 1419);
    EXPECT_EQ(ymfm::fm_log_sine[64], 352);
    EXPECT_EQ(ymfm::fm_log_sine[128], 127);
    EXPECT_EQ(ymfm::fm_log_sine[192], 29);
    for (int i = 248; i < 256; i++) EXPECT_EQ(ymfm::fm_log_sine[i], 0);
    const int ex[8] = {0, 3, 6, 8, 11, 14, 17, 20};
    for (int i = 0; i < 8; i++) EXPECT_EQ(ymfm::fm_exp[i], ex[i]);
    EXPECT_EQ(ymfm::fm_exp[128], 424);
    EXPECT_EQ(ymfm::fm_exp[255], 1018);
}

struct PitchCase {
    int fnum, block, mul, dt;
};

// Phase increment from the chip's documented arithmetic (no PM).
double expected_freq(const PitchCase& pc) {
    static const int dt_tab[32][3] = {
        {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {1, 2, 2}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3},
        {1, 2, 4}, {1, 3, 4}, {1, 3, 4}, {1, 3, 5}, {2, 4, 5}, {2, 4, 6}, {2, 4, 6}, {2, 5, 7},
        {2, 5, 8}, {3, 6, 8}, {3, 6, 9}, {3, 7, 10}, {4, 8, 11}, {4, 8, 12}, {4, 9, 13}, {5, 10, 14},
        {5, 11, 16}, {6, 12, 17}, {6, 13, 19}, {7, 14, 20}, {8, 16, 22}, {8, 16, 22}, {8, 16, 22}, {8, 16, 22}};
    const int f10 = (pc.fnum >> 10) & 1, f9 = (pc.fnum >> 9) & 1, f8 = (pc.fnum >> 8) & 1, f7 = (pc.fnum >> 7) & 1;
    const int kc = 4 * pc.block + 2 * f10 + ((f10 & (f9 | f8 | f7)) | ((1 - f10) & f9 & f8 & f7));
    int p = (pc.fnum << pc.block) >> 1;
    if (pc.dt & 3) {
        const int d = dt_tab[kc][(pc.dt & 3) - 1];
        p += (pc.dt & 4) ? -d : d;
    }
    const int m2 = pc.mul ? 2 * pc.mul : 1;
    const int inc = (p * m2) >> 1;
    return inc * ymtest::kFs / 1048576.0;
}

TEST(YmFm, CarrierPitchMatchesFnumAndBlock) {
    const PitchCase cases[] = {
        {1038, 4, 1, 0},  // A4, 439.97 Hz
        {617, 3, 1, 0},   {2047, 7, 1, 0}, {500, 2, 2, 0}, {1038, 4, 0, 0},
        {300, 5, 15, 0},  {1038, 4, 1, 3}, {1038, 4, 1, 7}, {1800, 6, 3, 2},
    };
    for (const PitchCase& pc : cases) {
        Rig rig;
        rig.plain_channel(4);
        rig.wop(4, 3, 0x30, uint8_t((pc.dt << 4) | pc.mul));
        rig.wop(4, 3, 0x40, 0);
        rig.freq(4, uint16_t(pc.fnum), pc.block);
        rig.key(4, 0x8);
        const Streams s = rig.run(55556);
        const double want = expected_freq(pc);
        EXPECT_NEAR(ymtest::measure_freq(s.l), want, want * 2e-4)
            << "fnum " << pc.fnum << " block " << pc.block << " mul " << pc.mul << " dt " << pc.dt;
        EXPECT_EQ(s.l, s.r);
    }
    // The datasheet's check value.
    EXPECT_NEAR(expected_freq({1038, 4, 1, 0}), 439.97, 0.01);
}

TEST(YmFm, CarrierLevelFollowsTotalLevel) {
    for (int tl : {0, 1, 8, 16, 40, 80, 103}) {
        Rig rig;
        rig.plain_channel(1);
        rig.wop(1, 3, 0x40, uint8_t(tl));
        rig.freq(1, 1038, 4);
        rig.key(1, 0x8);
        const Streams s = rig.run(20000);
        EXPECT_EQ(ymtest::peak(s.l), carrier_peak(8 * tl)) << "TL " << tl;
        // 0.75 dB per step.
        if (tl > 0 && tl < 80) {
            EXPECT_NEAR(20 * std::log10(double(ymtest::peak(s.l)) / 4084.0), -0.75 * tl, 0.1);
        }
    }
}

// Envelope measurement: a carrier at 1/8 of the sample rate puts every
// other sample on a peak of the sine, so the envelope is read off directly.
struct EnvProbe {
    Rig rig;
    EnvProbe() {
        rig.plain_channel(1);
        rig.wop(1, 3, 0x30, 0x08);  // MUL 8
        rig.wop(1, 3, 0x40, 0);
        rig.freq(1, 1024, 5);       // key code 20, key-scale offset 2 at KS 0
    }
    // Attenuation at each peak sample: every 4 samples from the second one
    // after a key-on, as long as the samples before a key event come in fours.
    static std::vector<int> attenuation(const Streams& s) {
        static const std::vector<int> peaks = [] {
            std::vector<int> p(1024);
            for (int e = 0; e < 1024; e++) p[e] = carrier_peak(e);
            return p;
        }();
        std::vector<int> att;
        for (size_t i = 1; i < s.l.size(); i += 4) {
            const int v = std::abs(s.l[i]);
            // First attenuation whose peak is no louder than the sample.
            int lo = 0, hi = 1023;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (peaks[mid] > v) lo = mid + 1;
                else hi = mid;
            }
            att.push_back(lo);
        }
        return att;
    }
};

// Average envelope increment per envelope tick for rate r, from the
// documented increment patterns.
double rate_per_tick(int r) {
    static const int low[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
                                  {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    static const int high[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
                                   {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
    double sum = 0;
    for (int i = 0; i < 8; i++) {
        if (r < 48) sum += low[r & 3][i];
        else if (r < 60) sum += high[r & 3][i] << ((r - 48) >> 2);
        else sum += 8;
    }
    const int s = r >> 2;
    return sum / 8.0 / (s < 12 ? double(1 << (11 - s)) : 1.0);
}

TEST(YmFm, DecayAndReleaseTimesFollowRateTable) {
    // Time for the attenuation to climb from 0 to 256 units (24 dB).
    struct Case {
        bool release;
        int reg;  // DR (0..31) or RR (0..15)
    };
    const Case cases[] = {{false, 21}, {false, 23}, {false, 25}, {false, 27}, {false, 29},
                          {true, 10}, {true, 11}, {true, 12}, {true, 13}, {true, 14}};
    for (const Case& c : cases) {
        EnvProbe p;
        const int ks = 20 >> 3;
        const int r = std::min(63, (c.release ? 4 * c.reg + 2 : 2 * c.reg) + ks);
        if (c.release) {
            p.rig.wop(1, 3, 0x80, uint8_t(0xF0 | c.reg));
        } else {
            p.rig.wop(1, 3, 0x60, uint8_t(c.reg));
            p.rig.wop(1, 3, 0x80, 0xFF);  // sustain at 93 dB: the decay runs through
        }
        p.rig.key(1, 0x8);
        if (c.release) {
            p.rig.run(4);
            p.rig.key(1, 0x0);
        }
        const auto att = EnvProbe::attenuation(p.rig.run(200000));
        size_t t = 0;
        while (t < att.size() && att[t] < 256) t++;
        ASSERT_LT(t, att.size());
        // Samples from the key event's sample to the probe, both included.
        const double measured = double(2 + 4 * t);
        const double expected = 256.0 / rate_per_tick(r) * 3.0;
        // One update interval of the rate plus the 4-sample probe spacing.
        const double update = 3.0 * (r < 48 ? double(1 << (11 - (r >> 2))) : 1.0);
        EXPECT_NEAR(measured, expected, 2 * update + 4)
            << (c.release ? "release RR " : "decay DR ") << c.reg << " rate " << r;
    }
    // The documented landmark: rate 44 takes about 2046 ticks from 0 to 1023.
    EXPECT_NEAR(1023 / rate_per_tick(44), 2046, 1);
    EXPECT_NEAR(1023 / rate_per_tick(60), 128, 1);
}

TEST(YmFm, AttackTimeFollowsRateTable) {
    // Reference: the documented attack step applied on the documented ticks,
    // from a key-on written right after reset (first tick at sample 3).
    auto model_samples = [](int r) {
        static const int low[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
                                      {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
        static const int high[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
                                       {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
        int a = 1023;
        for (int n = 1; n < 100000; n++) {
            const int s = r >> 2;
            int i;
            if (s < 12) {
                if (n % (1 << (11 - s))) continue;
                i = (n >> (11 - s)) & 7;
            } else {
                i = n & 7;
            }
            const int d = r < 48 ? low[r & 3][i] : high[r & 3][i] << ((r - 48) >> 2);
            a -= ((a + 1) * d + 15) / 16;
            if (a <= 0) return 3 * n;  // sample index (1-based) of that tick
        }
        return -1;
    };
    for (int ar : {14, 18, 20, 22, 24, 26, 28, 29}) {
        EnvProbe p;
        const int r = std::min(63, 2 * ar + (20 >> 3));
        p.rig.wop(1, 3, 0x50, uint8_t(ar));
        p.rig.key(1, 0x8);
        const auto att = EnvProbe::attenuation(p.rig.run(60000));
        size_t t = 0;
        while (t < att.size() && att[t] > 0) t++;
        ASSERT_LT(t, att.size()) << "AR " << ar;
        const int measured = int(2 + 4 * t);
        EXPECT_NEAR(measured, model_samples(r), 4) << "AR " << ar << " rate " << r;
        EXPECT_GT(att[0], 500) << "attack starts from silence";
    }
}

TEST(YmFm, SustainLevelStopsTheDecay) {
    for (int sl : {1, 4, 10}) {
        EnvProbe p;
        p.rig.wop(1, 3, 0x60, 0x1C);  // fast decay
        p.rig.wop(1, 3, 0x80, uint8_t((sl << 4) | 0x0F));
        p.rig.key(1, 0x8);
        const auto att = EnvProbe::attenuation(p.rig.run(30000));
        // 3 dB per step: 32 units, overshooting by at most one increment.
        EXPECT_GE(att.back(), 32 * sl);
        EXPECT_LE(att.back(), 32 * sl + 4) << "SL " << sl;
    }
}

// Algorithms: which operators reach the output, and which modulate which.
TEST(YmFm, AlgorithmConnections) {
    // carriers[alg] bit o = operator o (S1..S4) is a carrier.
    const int carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
    // edges[alg][m] bit c = S(m+1) modulates S(c+1).
    const int edges[8][4] = {{0x2, 0x4, 0x8, 0}, {0x4, 0x4, 0x8, 0}, {0x8, 0x4, 0x8, 0},
                             {0x2, 0x8, 0x8, 0}, {0x2, 0, 0x8, 0},   {0xE, 0, 0, 0},
                             {0x2, 0, 0, 0},     {0, 0, 0, 0}};
    for (int alg = 0; alg < 8; alg++) {
        auto play = [alg](int ops) {
            Rig rig;
            rig.plain_channel(2, alg);
            for (int o = 0; o < 4; o++)
                if ((ops >> o) & 1) rig.wop(2, o, 0x40, 0);
            rig.freq(2, 1038, 4);
            rig.key(2, uint8_t(ops));
            return rig.run(600).l;
        };
        std::vector<int32_t> single[4];
        for (int o = 0; o < 4; o++) {
            single[o] = play(1 << o);
            EXPECT_EQ(ymtest::peak(single[o]) > 0, bool((carriers[alg] >> o) & 1)) << "alg " << alg << " S" << o + 1;
        }
        for (int m = 0; m < 4; m++) {
            for (int c = m + 1; c < 4; c++) {
                const auto both = play((1 << m) | (1 << c));
                bool linear = true;
                for (size_t i = 0; i < both.size(); i++)
                    if (both[i] != single[m][i] + single[c][i]) linear = false;
                const bool modulates = ((edges[alg][m] >> c) & 1) && ((carriers[alg] >> c) & 1);
                EXPECT_EQ(!linear, modulates) << "alg " << alg << " S" << m + 1 << " with S" << c + 1;
            }
        }
    }
}

TEST(YmFm, FeedbackAddsHarmonicsButKeepsThePitch) {
    std::vector<int32_t> out[2];
    for (int fb : {0, 3}) {
        Rig rig;
        rig.plain_channel(1, 7, fb);
        rig.wop(1, 0, 0x40, 0);
        rig.freq(1, 1038, 4);
        rig.key(1, 0x1);
        out[fb ? 1 : 0] = rig.run(55556).l;
        EXPECT_NEAR(ymtest::measure_freq(out[fb ? 1 : 0]), 439.97, 0.2) << "FB " << fb;
    }
    EXPECT_NE(out[0], out[1]);
}

TEST(YmFm, SpecialModeGivesSlotsTheirOwnFrequency) {
    for (uint8_t mode : {0x00, 0x40}) {
        Rig rig;
        rig.w0(0x27, mode);
        rig.plain_channel(2);
        rig.wop(2, 0, 0x40, 0);
        rig.freq(2, 1038, 4);
        rig.w0(0xAD, uint8_t((3 << 3) | (617 >> 8)));  // S1: fnum 617, block 3
        rig.w0(0xA9, uint8_t(617 & 0xFF));
        rig.key(2, 0x1);
        const double f = ymtest::measure_freq(rig.run(55556).l);
        const double want = mode ? expected_freq({617, 3, 1, 0}) : expected_freq({1038, 4, 1, 0});
        EXPECT_NEAR(f, want, want * 2e-4) << "mode " << int(mode);
    }
}

TEST(YmFm, AmplitudeModulation) {
    // AMS 3 on an AM-enabled slot: the LFO swings it by up to 126 units
    // (11.8 dB); with the LFO off its counter rests where AM is at maximum.
    for (bool lfo : {false, true}) {
        Rig rig;
        if (lfo) rig.w0(0x22, 0x08 | 7);
        rig.plain_channel(1);
        rig.wch(1, 0xB4, 0xC0 | (3 << 4));
        rig.wop(1, 3, 0x40, 0);
        rig.wop(1, 3, 0x60, 0x80);
        rig.freq(1, 1038, 7);
        rig.key(1, 0x8);
        const Streams s = rig.run(2000);
        if (!lfo) {
            EXPECT_EQ(ymtest::peak(s.l), carrier_peak(126));
        } else {
            // Triangle over 128 steps of 5 samples: quiet at the start and at
            // 640 samples, loud near 320.
            EXPECT_LE(ymtest::peak(s.l, 0, 30), carrier_peak(112));
            EXPECT_LE(ymtest::peak(s.l, 620, 660), carrier_peak(112));
            EXPECT_GE(ymtest::peak(s.l, 280, 360), carrier_peak(10));
        }
    }
}

TEST(YmFm, PitchModulationDepth) {
    // PMS 7 at the deepest point is about +-4.7 %: measure the shortest and
    // longest stretches between upward zero crossings over several LFO cycles.
    Rig rig;
    rig.w0(0x22, 0x08 | 0);  // slowest LFO: 108 samples per step
    rig.plain_channel(1);
    rig.wch(1, 0xB4, 0xC0 | 7);
    rig.wop(1, 3, 0x40, 0);
    rig.freq(1, 1038, 6);  // about 1760 Hz
    rig.key(1, 0x8);
    const auto x = rig.run(4 * 13824).l;
    const double f0 = expected_freq({1038, 6, 1, 0});
    double fmin = 1e9, fmax = 0;
    const size_t win = 400;
    for (size_t i = 0; i + win < x.size(); i += win) {
        std::vector<int32_t> part(x.begin() + long(i), x.begin() + long(i + win));
        const double f = ymtest::measure_freq(part);
        fmin = std::min(fmin, f);
        fmax = std::max(fmax, f);
    }
    EXPECT_NEAR(fmax / f0, 1.047, 0.01);
    EXPECT_NEAR(fmin / f0, 0.953, 0.01);
}

TEST(YmFm, PanBits) {
    for (uint8_t pan : {0xC0, 0x80, 0x40, 0x00}) {
        Rig rig;
        rig.plain_channel(5);
        rig.wch(5, 0xB4, pan);
        rig.wop(5, 3, 0x40, 0);
        rig.freq(5, 1038, 4);
        rig.key(5, 0x8);
        const Streams s = rig.run(1000);
        EXPECT_EQ(ymtest::peak(s.l) > 0, bool(pan & 0x80)) << int(pan);
        EXPECT_EQ(ymtest::peak(s.r) > 0, bool(pan & 0x40)) << int(pan);
    }
}

TEST(YmFm, ChannelMaskSelectsMixedChannelSlots) {
    for (uint8_t mask : {0x36, 0x02, 0x30, 0x14, 0x09, 0x3F}) {
        for (int c : {1, 2, 4, 5}) {
            Rig rig(mask);
            rig.plain_channel(c);
            rig.wop(c, 3, 0x40, 0);
            rig.freq(c, 1038, 4);
            rig.key(c, 0x8);
            const Streams s = rig.run(500);
            EXPECT_EQ(ymtest::peak(s.l) > 0, bool((mask >> c) & 1)) << "mask " << int(mask) << " slot " << c;
        }
    }
}

TEST(YmFm, KeyCodesForAbsentChannelsDoNothing) {
    Rig rig;
    for (int c : {1, 2, 4, 5}) {
        rig.plain_channel(c);
        rig.wop(c, 3, 0x40, 0);
        rig.freq(c, 1038, 4);
    }
    for (uint8_t code : {0x0, 0x3, 0x4, 0x7}) rig.w0(0x28, uint8_t(0xF0 | code));
    EXPECT_EQ(ymtest::peak(rig.run(500).l), 0);
}

// SSG-EG inverts the output only while the key is on. The shapes whose flag
// is set again at the 512 boundary (2, 3, 5, 6) reach it at once on an idle
// slot, which sits at 1023: inverted, that would read as attenuation 513,
// about 16 at TL 0, on a slot that was never keyed or has been released.
TEST(YmFm, SsgEgInversionOnlyWhileKeyed) {
    for (uint8_t shape = 0; shape < 8; shape++) {
        Rig rig;
        rig.plain_channel(1);
        for (int op = 0; op < 4; op++) {
            rig.wop(1, op, 0x40, 0);
            rig.wop(1, op, 0x60, 0x1F);  // fast decay and sustain to the 512 boundary
            rig.wop(1, op, 0x70, 0x1F);
            rig.wop(1, op, 0x80, 0x0F);
            rig.wop(1, op, 0x90, uint8_t(0x08 | shape));
        }
        rig.freq(1, 1038, 4);
        EXPECT_EQ(ymtest::peak(rig.run(2000).l), 0) << "never keyed, shape " << int(shape);
        rig.key(1, 0xF);
        EXPECT_GT(ymtest::peak(rig.run(2000).l), 1000) << "keyed, shape " << int(shape);
        rig.key(1, 0x0);
        rig.run(3000);  // the fastest release reaches 1023 well within this
        EXPECT_EQ(ymtest::peak(rig.run(2000).l), 0) << "released, shape " << int(shape);
    }
}

TEST(YmFm, CsmKeysChannelSlot2OnTimerAOverflow) {
    Rig rig;
    rig.plain_channel(2);
    rig.wop(2, 3, 0x40, 0);
    rig.wop(2, 3, 0x80, 0x00);  // slowest release so the pulse stays audible
    rig.freq(2, 1038, 4);
    rig.w0(0x27, 0x81);  // CSM, timer A running, its flag disabled
    EXPECT_EQ(ymtest::peak(rig.run(100).l), 0);
    rig.host.expire(0);
    EXPECT_GT(ymtest::peak(rig.run(100).l), 3000);
    EXPECT_EQ(rig.chip->read(0) & 1, 0);
}

}  // namespace
