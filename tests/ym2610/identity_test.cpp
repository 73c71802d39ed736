// The fast generation path against the straightforward one: two chips get
// the same register writes and timer overflows; one makes its samples with
// generate in blocks of assorted sizes, the other with generate_reference,
// sample by sample with every operator and every SSG tick stepped. Every
// sample of all three streams must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/ym2610/ym_rig.h"

using ymtest::Rig;

namespace {

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    uint32_t below(uint32_t n) { return next() % n; }
    uint8_t byte() { return uint8_t(next() >> 24); }
};

// The chip's channel slots that have FM channels.
constexpr int kSlots[4] = {1, 2, 4, 5};

class Pair {
public:
    Pair() {
        Rng r{0x9E3779B9u};
        for (size_t i = 0; i < fast.host.mem.size(); i++) fast.host.mem[i] = ref.host.mem[i] = r.byte();
    }
    void w0(uint8_t a, uint8_t d) {
        fast.w0(a, d);
        ref.w0(a, d);
    }
    void w1(uint8_t a, uint8_t d) {
        fast.w1(a, d);
        ref.w1(a, d);
    }
    // Register write to chip channel slot c (1, 2, 4, 5) at base + offset.
    void wch(int c, uint8_t base, uint8_t data) {
        if (c < 3) w0(uint8_t(base + c), data);
        else w1(uint8_t(base + c - 3), data);
    }
    // Key-on bits (S1 bit 0 .. S4 bit 3) of channel slot c.
    void key(int c, uint8_t ops) { w0(0x28, uint8_t(ops << 4 | (c < 3 ? c : c + 1))); }
    void expire(uint32_t tnum) {
        fast.host.expire(tnum);
        ref.host.expire(tnum);
    }
    // n samples on both chips, the fast one asking in blocks of up to
    // max_block. Records the first difference; returns false from then on.
    bool run(uint32_t n, uint32_t max_block, const std::string& where) {
        if (!failure.empty()) return false;
        out_fast.resize(n);
        out_ref.resize(n);
        for (uint32_t i = 0; i < n;) {
            const uint32_t b = std::min(n - i, 1 + rng.below(max_block));
            fast.chip->generate(&out_fast[i], b);
            i += b;
        }
        ref.chip->generate_reference(out_ref.data(), n);
        for (uint32_t i = 0; i < n; i++) {
            for (int s = 0; s < 3; s++) {
                if (out_fast[i].data[s] != out_ref[i].data[s]) {
                    failure = where + ": stream " + std::to_string(s) + " sample " + std::to_string(i) + " fast " +
                              std::to_string(out_fast[i].data[s]) + " reference " + std::to_string(out_ref[i].data[s]);
                    return false;
                }
            }
        }
        if (fast.chip->read(2) != ref.chip->read(2)) failure = where + ": ADPCM end flags differ";
        samples += n;
        return failure.empty();
    }

    Rig fast, ref;
    Rng rng{12345};
    std::vector<ymfm::ym2610::output_data> out_fast, out_ref;
    std::string failure;
    uint64_t samples = 0;
};

// The SSG's generators that cannot be heard are not stepped tick by tick;
// each case leaves one idle for a while, changes something, and makes it
// audible again: its counter, tone output, LFSR or envelope step must be
// where ticking would have put it.
TEST(YmIdentity, IdleSsgGeneratorsResumeWhereTickingLeavesThem) {
    struct Case {
        const char* name;
        std::function<void(Pair&)> idle, wake;
        uint32_t idle_samples;
    };
    const Case cases[] = {
        {"disabled tone at period 0",
         [](Pair& p) { p.w0(0x07, 0x3F); p.w0(0x08, 0x0F); },
         [](Pair& p) { p.w0(0x07, 0x3E); }, 10001},
        {"disabled tone, long period",
         [](Pair& p) { p.w0(0x00, 0x21); p.w0(0x01, 0x0E); p.w0(0x07, 0x3F); p.w0(0x08, 0x0F); },
         [](Pair& p) { p.w0(0x07, 0x3E); }, 7777},
        {"period shortened under an idle counter",
         [](Pair& p) { p.w0(0x02, 0x00); p.w0(0x03, 0x0F); p.w0(0x07, 0x3F); p.w0(0x09, 0x0F); },
         [](Pair& p) { p.w0(0x03, 0x00); p.w0(0x02, 0x05); p.w0(0x07, 0x3D); }, 333},
        {"tone at level 0",
         [](Pair& p) { p.w0(0x04, 0x39); p.w0(0x07, 0x3B); p.w0(0x0A, 0x00); },
         [](Pair& p) { p.w0(0x0A, 0x0C); }, 4321},
        {"noise idle past a whole LFSR cycle",
         [](Pair& p) { p.w0(0x06, 0x01); p.w0(0x07, 0x3F); p.w0(0x08, 0x0F); },
         [](Pair& p) { p.w0(0x07, 0x37); }, 70001},
        {"noise idle behind a silent channel",
         [](Pair& p) { p.w0(0x06, 0x13); p.w0(0x07, 0x07); p.w0(0x08, 0x00); p.w0(0x09, 0x00); p.w0(0x0A, 0x00); },
         [](Pair& p) { p.w0(0x09, 0x0D); }, 5003},
        {"one-shot envelope unfollowed",
         [](Pair& p) { p.w0(0x0B, 0x07); p.w0(0x0C, 0x00); p.w0(0x0D, 0x0D); p.w0(0x07, 0x3F); p.w0(0x08, 0x0F); },
         [](Pair& p) { p.w0(0x08, 0x10); }, 300},
        {"repeating envelope unfollowed",
         [](Pair& p) { p.w0(0x0B, 0x05); p.w0(0x0C, 0x00); p.w0(0x0D, 0x0E); p.w0(0x07, 0x3F); p.w0(0x08, 0x0F); },
         [](Pair& p) { p.w0(0x08, 0x10); }, 2011},
        {"envelope restarted while unfollowed",
         [](Pair& p) { p.w0(0x0B, 0x03); p.w0(0x0D, 0x0C); p.w0(0x07, 0x3F); p.w0(0x08, 0x00); },
         [](Pair& p) { p.w0(0x0D, 0x0A); p.w0(0x08, 0x10); }, 500},
    };
    for (const Case& c : cases) {
        for (const auto fidelity : {ymfm::OPN_FIDELITY_MED, ymfm::OPN_FIDELITY_MIN}) {  // averaged, point-sampled
            Pair p;
            p.fast.chip->set_fidelity(fidelity);
            p.ref.chip->set_fidelity(fidelity);
            c.idle(p);
            ASSERT_TRUE(p.run(c.idle_samples, 700, c.name)) << p.failure;
            c.wake(p);
            ASSERT_TRUE(p.run(20000, 700, c.name)) << p.failure;
            int32_t hi = 0;
            for (const auto& o : p.out_fast) hi = std::max(hi, o.data[2]);
            EXPECT_GT(hi, 0) << c.name << ": the woken generator is heard";
        }
    }
}

// The slowest envelope rates move once in thousands of samples, too rarely
// for random traffic to catch a step skipped or taken twice: every channel
// holds sustains at rates 0 to 12 and releases at rate 2 over long runs.
TEST(YmIdentity, SlowEnvelopeRatesOverLongRuns) {
    Pair p;
    for (int i = 0; i < 4; i++) {
        const int slot = kSlots[i];
        auto wch = [&p, slot](uint8_t base, uint8_t data) { p.wch(slot, base, data); };
        for (int k = 0; k < 4; k++) {
            const uint8_t o = uint8_t(4 * k);
            wch(uint8_t(0x30 + o), 0x01);
            wch(uint8_t(0x40 + o), 0x00);
            wch(uint8_t(0x50 + o), 0x1F);
            wch(uint8_t(0x60 + o), 0x10);
            wch(uint8_t(0x70 + o), uint8_t(k == 0 ? 0 : k + i));  // sustain rates 0, 2 .. 14
            wch(uint8_t(0x80 + o), 0x10);
        }
        wch(0xB0, 0x07);
        wch(0xA4, 0x00);  // block 0: no key scaling
        wch(0xA0, uint8_t(0x80 + 32 * i));
        p.w0(0x28, uint8_t(0xF0 | (slot < 3 ? slot : slot + 1)));
    }
    for (int round = 0; round < 6; round++) ASSERT_TRUE(p.run(40000, 900, "sustain " + std::to_string(round))) << p.failure;
    for (int slot : kSlots) p.key(slot, 0);
    ASSERT_TRUE(p.run(100000, 900, "release")) << p.failure;
}

// SSG-EG sends an envelope back into attack, or holds it, from outside the
// envelope step: at every shape, slow decays meet a fast but not instant
// attack, through key-on, the cycles and the release.
TEST(YmIdentity, SsgEgCycles) {
    for (uint8_t shape = 0; shape < 8; shape++) {
        Pair p;
        for (int k = 0; k < 4; k++) {
            const uint8_t o = uint8_t(4 * k + 2);
            p.w0(uint8_t(0x30 + o), uint8_t(1 + k));
            p.w0(uint8_t(0x40 + o), uint8_t(k == 3 ? 0 : 20));
            p.w0(uint8_t(0x50 + o), 0x19);  // AR 25: rate 50, a step on every tick
            p.w0(uint8_t(0x60 + o), 0x0C);  // DR and SR 12: a step every 32 ticks
            p.w0(uint8_t(0x70 + o), 0x0C);
            p.w0(uint8_t(0x80 + o), 0x47);
            p.w0(uint8_t(0x90 + o), uint8_t(0x08 | shape));
        }
        p.w0(0xB2, uint8_t(0x18 | shape));
        p.w0(0xA6, 0x22);
        p.w0(0xA2, 0x90);
        p.w0(0x28, 0xF2);
        const std::string where = "shape " + std::to_string(shape);
        ASSERT_TRUE(p.run(40000, 900, where)) << p.failure;
        p.w0(0x28, 0x02);
        ASSERT_TRUE(p.run(20000, 900, where)) << p.failure;
    }
}

// SSG-EG switched on for a slot whose decay is already past the 512
// boundary: the first sample sends it into attack, and on a tick the attack
// rate, not the decay's, decides whether the envelope steps.
TEST(YmIdentity, SsgEgSwitchedOnPastTheBoundary) {
    for (uint32_t offset = 0; offset < 6; offset++) {
        Pair p;
        const uint8_t o = 0x0C + 1;  // S4 of channel slot 1
        p.w0(uint8_t(0x30 + o), 0x01);
        p.w0(uint8_t(0x40 + o), 0x00);
        p.w0(uint8_t(0x50 + o), 0x19);  // attack at rate 50: every tick
        p.w0(uint8_t(0x60 + o), 0x14);  // decay at rate 40: every other tick
        p.w0(uint8_t(0x80 + o), 0xF0);
        p.w0(0xB1, 0x07);
        p.w0(0xA5, 0x22);
        p.w0(0xA1, 0x90);
        p.w0(0x28, 0x81);
        const std::string where = "offset " + std::to_string(offset);
        ASSERT_TRUE(p.run(8000 + offset, 900, where)) << p.failure;
        p.w0(uint8_t(0x90 + o), 0x08);
        ASSERT_TRUE(p.run(3000, 900, where)) << p.failure;
    }
}

// Switching the LFO off puts its step back to 0: increments built for the
// PM position it had must be rebuilt at the next sample, and AM falls to
// its resting value.
TEST(YmIdentity, LfoSwitchedOffMidSweep) {
    for (uint8_t stop_at : {3, 40, 77, 120}) {
        Pair p;
        p.w0(0x22, 0x0F);
        for (int k = 0; k < 4; k++) {
            const uint8_t o = uint8_t(4 * k + 1);
            p.w0(uint8_t(0x30 + o), 0x03);
            p.w0(uint8_t(0x40 + o), uint8_t(k == 3 ? 0 : 30));
            p.w0(uint8_t(0x50 + o), 0x1F);
            p.w0(uint8_t(0x60 + o), 0x80);
            p.w0(uint8_t(0x80 + o), 0x0F);
        }
        p.w0(0xB1, 0x3C);
        p.w0(0xB5, 0xF7);  // AMS 3, PMS 7
        p.w0(0xA5, 0x3F);
        p.w0(0xA1, 0xF0);
        p.w0(0x28, 0xF1);
        const std::string where = "LFO off after " + std::to_string(stop_at) + " steps";
        ASSERT_TRUE(p.run(5u * stop_at + 2, 64, where)) << p.failure;
        p.w0(0x22, 0x00);
        ASSERT_TRUE(p.run(3000, 700, where)) << p.failure;
        p.w0(0x22, 0x09);
        ASSERT_TRUE(p.run(3000, 700, where)) << p.failure;
    }
}

// FM channels that fall silent (every operator released to the bottom of
// its envelope) are not computed; they must come back from a key-on, whole
// or for some operators only, as if they had been. Random FM-only traffic
// keeps sending channels into silence with fast releases and changes them
// while they are silent: frequency, algorithm and feedback, PM depth under
// a running LFO, levels, rates, SSG-EG. Blocks of one sample are frequent,
// so S1's feedback history is seen right after a short silence.
TEST(YmIdentity, SilentChannelsResumeAsComputedOnes) {
    Pair p;
    Rng r{77};
    for (int slot : kSlots) {
        for (int k = 0; k < 4; k++) {
            const uint8_t o = uint8_t(4 * k);
            p.wch(slot, uint8_t(0x30 + o), uint8_t(1 + k));
            p.wch(slot, uint8_t(0x40 + o), uint8_t(k == 3 ? 4 : 28));
            p.wch(slot, uint8_t(0x50 + o), uint8_t(0x10 + 4 * k));  // attacks that start where the release ended
            p.wch(slot, uint8_t(0x60 + o), 0x84);
            p.wch(slot, uint8_t(0x70 + o), 0x02);
            p.wch(slot, uint8_t(0x80 + o), 0x2F);  // RR 15: silent within a few hundred samples
        }
        p.wch(slot, 0xB0, uint8_t(0x38 | (slot & 7)));
        p.wch(slot, 0xB4, 0xF7);
        p.wch(slot, 0xA4, uint8_t(0x20 | slot));
        p.wch(slot, 0xA0, uint8_t(0x40 + 16 * slot));
    }
    p.w0(0x22, 0x0D);
    int zero_samples = 0, loud_samples = 0;
    for (int step = 0; step < 300; step++) {
        const int slot = kSlots[r.below(4)];
        const uint32_t what = r.below(100);
        if (what < 20) {
            p.key(slot, uint8_t(r.below(16)));  // some operators, all or none
        } else if (what < 45) {
            for (int s : kSlots) p.key(s, 0);
        } else if (what < 55) {
            p.wch(slot, 0xB0, r.byte());
        } else if (what < 65) {
            p.wch(slot, 0xB4, uint8_t(0xC0 | (r.byte() & 0x37)));
        } else if (what < 75) {
            p.wch(slot, 0xA4, uint8_t(r.byte() & 0x3F));
            p.wch(slot, 0xA0, r.byte());
        } else if (what < 90) {  // level, rates (release kept fast) or multiple of one operator
            const uint8_t reg = uint8_t(0x30 + 0x10 * r.below(5) + 4 * r.below(4));
            p.wch(slot, reg, r.byte());
        } else if (what < 95) {
            p.wch(slot, uint8_t(0x80 + 4 * r.below(4)), uint8_t(r.byte() | 0x0C));
        } else if (what < 98) {
            p.wch(slot, uint8_t(0x90 + 4 * r.below(4)), uint8_t(r.below(3) == 0 ? 0x08 | r.below(8) : 0));
        } else {
            p.w0(0x22, uint8_t(r.byte() & 0x0F));
        }
        const uint32_t n = r.below(6) == 0 ? 5000 + r.below(20000) : 1 + r.below(2000);
        const uint32_t max_block = r.below(3) == 0 ? 1 : 1 + r.below(600);
        ASSERT_TRUE(p.run(n, max_block, "step " + std::to_string(step))) << p.failure;
        for (const auto& o : p.out_fast) (o.data[0] == 0 && o.data[1] == 0 ? zero_samples : loud_samples)++;
    }
    // Both kinds of stretch were there: all four channels silent, and sound.
    EXPECT_GT(zero_samples, 100000);
    EXPECT_GT(loud_samples, 100000);
}

// Random register traffic over the whole chip: FM patches with every
// algorithm, feedback, LFO AM and PM, SSG-EG, the special and CSM modes,
// key changes, the SSG, and both ADPCM units reading random memory.
TEST(YmIdentity, RandomScriptSampleForSample) {
    Pair p;
    Rng r{2024};
    // Audible defaults to start from: every channel keyed with a loud patch.
    for (int slot : kSlots) {
        for (int k = 0; k < 4; k++) {
            const uint8_t o = uint8_t(4 * k);
            p.wch(slot, uint8_t(0x30 + o), uint8_t(1 + k));
            p.wch(slot, uint8_t(0x40 + o), uint8_t(k == 3 ? 0 : 24));
            p.wch(slot, uint8_t(0x50 + o), 0x1F);
            p.wch(slot, uint8_t(0x60 + o), 0x88);
            p.wch(slot, uint8_t(0x70 + o), 0x03);
            p.wch(slot, uint8_t(0x80 + o), 0x35);
        }
        p.wch(slot, 0xB0, uint8_t(0x20 | (slot & 7)));
        p.wch(slot, 0xB4, 0xF7);
        p.wch(slot, 0xA4, uint8_t(0x20 | slot));
        p.wch(slot, 0xA0, uint8_t(0x40 + 16 * slot));
        p.w0(0x28, uint8_t(0xF0 | (slot < 3 ? slot : slot + 1)));
    }
    p.w0(0x22, 0x0E);
    for (int c = 0; c < 3; c++) {
        p.w0(uint8_t(2 * c), uint8_t(0x50 + 40 * c));
        p.w0(uint8_t(8 + c), uint8_t(c == 1 ? 0x10 : 0x0C));
    }
    p.w0(0x07, 0x30);
    p.w0(0x0B, 0x40);
    p.w0(0x0D, 0x0A);
    ASSERT_TRUE(p.run(3000, 300, "start")) << p.failure;

    for (int step = 0; step < 400; step++) {
        const int writes = 1 + int(r.below(4));
        for (int k = 0; k < writes; k++) {
            const int slot = kSlots[r.below(4)];
            const uint32_t what = r.below(100);
            if (what < 30) {  // an operator register, SSG-EG and TL included
                p.wch(slot, uint8_t(0x30 + 0x10 * r.below(7) + 4 * r.below(4)), r.byte());
            } else if (what < 40) {
                p.wch(slot, uint8_t(0xB0 + 4 * r.below(2)), r.byte());
            } else if (what < 48) {
                p.wch(slot, 0xA4, uint8_t(r.byte() & 0x3F));
                p.wch(slot, 0xA0, r.byte());
            } else if (what < 62) {
                p.w0(0x28, uint8_t((r.byte() & 0xF0) | (slot < 3 ? slot : slot + 1)));
            } else if (what < 65) {
                p.w0(0x22, uint8_t(r.byte() & 0x0F));
            } else if (what < 68) {
                p.w0(0x27, uint8_t(r.below(4) << 6));  // normal, special or CSM; timers stay off
            } else if (what < 71) {
                p.w0(uint8_t(0xAC + r.below(3)), uint8_t(r.byte() & 0x3F));
                p.w0(uint8_t(0xA8 + r.below(3)), r.byte());
            } else if (what < 74) {
                p.expire(0);  // a timer A overflow: keys channel slot 2 in CSM mode
            } else if (what < 88) {
                p.w0(uint8_t(r.below(14)), r.byte());
            } else if (what < 94) {  // ADPCM-A: a channel's addresses, level, key
                const uint8_t n = uint8_t(r.below(6));
                const uint8_t start = uint8_t(r.below(12));
                p.w1(uint8_t(0x10 + n), start);
                p.w1(uint8_t(0x18 + n), 0);
                p.w1(uint8_t(0x20 + n), uint8_t(start + r.below(3)));
                p.w1(uint8_t(0x28 + n), 0);
                p.w1(uint8_t(0x08 + n), r.byte());
                p.w1(0x01, uint8_t(0x20 + r.below(32)));
                p.w1(0x00, uint8_t((r.below(5) == 0 ? 0x80 : 0) | (1 << n)));
            } else {  // ADPCM-B
                p.w0(0x12, uint8_t(r.below(8)));
                p.w0(0x13, 0);
                p.w0(0x14, uint8_t(8 + r.below(8)));
                p.w0(0x15, 0);
                p.w0(0x19, r.byte());
                p.w0(0x1A, r.byte());
                p.w0(0x1B, r.byte());
                p.w0(0x11, uint8_t(r.byte() & 0xC0));
                p.w0(0x10, uint8_t(r.byte() & 0x91));
            }
        }
        if (r.below(8) == 0) p.w0(0x1C, r.byte());
        const uint32_t n = r.below(10) == 0 ? 20000 + r.below(20000) : 1 + r.below(1500);
        const uint32_t max_block = r.below(3) == 0 ? 1 : 1 + r.below(900);
        ASSERT_TRUE(p.run(n, max_block, "step " + std::to_string(step))) << p.failure;
    }
    EXPECT_GT(p.samples, 800000u);
}

}  // namespace
