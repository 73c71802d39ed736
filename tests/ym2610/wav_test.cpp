// A short scripted register sequence played through the chip and written as
// a WAV file for a person to listen to: an FM chord progression, an SSG
// arpeggio, ADPCM-A drums and an ADPCM-B bass, all synthesised and encoded
// here. The file lands in the test's build directory as ym2610_demo.wav.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "tests/ym2610/adpcm_codec.h"
#include "tests/ym2610/ym_rig.h"

using ymtest::Rig;

namespace {

// Synthesises three drums and a bass note in memory, encodes them as ADPCM, copies them into the
// host's sample buffer and points the chip's registers at them. TEST(YmWav, ScriptedSequence) then
// steps through four bars, changing registers between calls to play(), which is where the chip
// advances and its output is mixed and collected. Samples have to be placed and their address
// registers set before the matching key-on. The closing checks read what play() gathered: the
// mixed frames, the clip count, the SSG peak and the end flags.
constexpr double kPi = 3.14159265358979323846;

// F-number and block for a frequency, with the finest block that fits.
void fm_note(Rig& rig, int c, double hz) {
    // For 261.63 Hz this is about 4938. Block 2 would need F = 2469, which is too big, so the loop
    // settles on block 3 with F = 1235.
    const double units = hz * 1048576.0 / ymtest::kFs;  // F * 2^(B-1)
    for (int b = 0; b < 8; b++) {
        const long f = std::lround(units * 2.0 / double(1 << b));
        // F has 11 bits. If no block brings it under 2048, the channel keeps the frequency it had.
        if (f < 2048) {
            rig.freq(c, uint16_t(f), b);
            return;
        }
    }
}

void fm_instrument(Rig& rig, int c) {
    // ALG 4: two modulator/carrier pairs, a soft electric-piano colour.
    const uint8_t mul[4] = {0x01, 0x01, 0x03, 0x01};
    // Operators run S1 to S4, so 38 and 44 set how strongly the modulators colour the tone and the
    // two 18s set the carriers' loudness. A larger TL is quieter.
    const uint8_t tl[4] = {38, 18, 44, 18};
    for (int op = 0; op < 4; op++) {
        rig.wop(c, op, 0x30, mul[op]);
        rig.wop(c, op, 0x40, tl[op]);
        rig.wop(c, op, 0x50, 0x1C);
        rig.wop(c, op, 0x60, 0x06);
        rig.wop(c, op, 0x70, 0x02);
        rig.wop(c, op, 0x80, 0x36);
        rig.wop(c, op, 0x90, 0x00);
    }
    rig.wch(c, 0xB0, (4 << 3) | 4);
    // Bit 7 is left and bit 6 is right: slot 2 sits left, slot 4 right, slots 1 and 5 in the
    // centre.
    rig.wch(c, 0xB4, c == 1 ? 0xC0 : (c == 2 ? 0x80 : (c == 4 ? 0x40 : 0xC0)));
}

// Pads to whole 256-byte blocks (512 nibbles).
std::vector<int> pad_blocks(std::vector<int> s) {
    // A kick of 4629 samples grows to 5120, or 10 blocks. Without the padding, place() would drop
    // the partial block from its end address.
    s.resize((s.size() + 511) / 512 * 512, 0);
    return s;
}

// Both block numbers are inclusive and count 256-byte units, as the chip's address registers do.
struct Placed {
    int start_block, end_block;
};

// The copy is not bounds-checked, so the caller picks blocks that fit the buffer and do not
// overlap. The 2560-byte kick at 0x10 ends at block 0x19.
Placed place(Rig& rig, int block, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), rig.host.mem.begin() + block * 256);
    return {block, block + int(bytes.size() / 256) - 1};
}

// Takes interleaved left/right samples. A failed open ends this function but not the calling test.
void write_wav(const std::string& path, const std::vector<int16_t>& lr) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t rate = 55555, bytes = uint32_t(lr.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
    // data.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(lr.data(), 2, lr.size(), f);
    std::fclose(f);
}

TEST(YmWav, ScriptedSequence) {
    Rig rig;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double ra = 8000000.0 / 432.0;  // ADPCM-A rate

    // Drums for ADPCM-A (12-bit range).
    std::vector<int> kick, snare, hat;
    for (int i = 0; i < int(0.25 * ra); i++) {
        const double t = i / ra;
        // The phase is the integral of a pitch that falls from 120 Hz towards 45 Hz; multiplying
        // the moving pitch by t would bend it wrongly.
        const double ph = 2 * kPi * (45 * t + 75 * 0.03 * (1 - std::exp(-t / 0.03)));
        kick.push_back(int(1900 * std::sin(ph) * std::exp(-t / 0.09)));
    }
    for (int i = 0; i < int(0.2 * ra); i++) {
        const double t = i / ra;
        snare.push_back(int((900 * noise(rng) + 600 * std::sin(2 * kPi * 185 * t)) * std::exp(-t / 0.05)));
    }
    double prev = 0;
    for (int i = 0; i < int(0.06 * ra); i++) {
        const double n = noise(rng);
        // Differencing successive noise values removes the lows. The difference stays within 2, so
        // the peak stays within 1400 and inside 12 bits.
        hat.push_back(int(700 * (n - prev) * std::exp(-i / ra / 0.015)));
        prev = n;
    }
    const Placed p_kick = place(rig, 0x10, ymtest::AdpcmAEncoder().encode_all(pad_blocks(kick)));
    const Placed p_snare = place(rig, 0x40, ymtest::AdpcmAEncoder().encode_all(pad_blocks(snare)));
    const Placed p_hat = place(rig, 0x70, ymtest::AdpcmAEncoder().encode_all(pad_blocks(hat)));
    const Placed drums[3] = {p_kick, p_snare, p_hat};
    rig.w1(0x01, 0x3C);
    for (int n = 0; n < 3; n++) {
        rig.w1(uint8_t(0x08 + n), uint8_t((n == 2 ? 0x80 : 0xC0) | (n == 2 ? 24 : 31)));
        rig.w1(uint8_t(0x10 + n), uint8_t(drums[n].start_block & 0xFF));
        rig.w1(uint8_t(0x18 + n), uint8_t(drums[n].start_block >> 8));
        rig.w1(uint8_t(0x20 + n), uint8_t(drums[n].end_block & 0xFF));
        rig.w1(uint8_t(0x28 + n), uint8_t(drums[n].end_block >> 8));
    }

    // Bass for ADPCM-B: a plucked saw at 13.9 kHz nibble rate.
    const double rb = ymtest::kFs * 16384 / 65536.0;
    const double roots[4] = {65.41, 55.0, 43.65, 49.0};  // C2 A1 F1 G1
    // One 110 Hz sample, retuned to each chord's root by its delta-N.
    const Placed p_bass = place(rig, 0x200, ymtest::AdpcmBEncoder().encode_all(pad_blocks([&] {
        std::vector<int> s;
        for (int i = 0; i < int(0.9 * rb); i++) {
            // The phase runs from 0 to 1 in each 110 Hz cycle, giving a saw between -9000 and 9000
            // before the decay.
            const double t = i / rb, ph = std::fmod(t * 110.0, 1.0);
            s.push_back(int(9000 * (2 * ph - 1) * std::exp(-t / 0.3)));
        }
        return s;
    }())));
    rig.w0(0x12, uint8_t(p_bass.start_block & 0xFF));
    rig.w0(0x13, uint8_t(p_bass.start_block >> 8));
    rig.w0(0x14, uint8_t(p_bass.end_block & 0xFF));
    rig.w0(0x15, uint8_t(p_bass.end_block >> 8));
    rig.w0(0x1B, 0x90);
    rig.w0(0x11, 0xC0);

    // FM and SSG set-up.
    for (int c : {1, 2, 4, 5}) fm_instrument(rig, c);
    rig.w0(0x07, 0x3E);  // SSG tone A only
    rig.w0(0x08, 0x0A);

    // Column 0 goes to FM slot 1, an octave above the bass root; columns 1 to 3 also feed the SSG
    // arpeggio.
    const double chords[4][4] = {{130.81, 261.63, 329.63, 392.00},
                                 {110.00, 220.00, 261.63, 329.63},
                                 {87.31, 174.61, 220.00, 261.63},
                                 {98.00, 196.00, 246.94, 293.66}};
    const size_t eighth = size_t(ymtest::kFs / 8);  // one bar per second
    std::vector<int16_t> wav;
    int32_t ssg_peak = 0;
    int clipped = 0;
    uint8_t end_flags = 0;
    auto play = [&](size_t n) {
        const auto s = rig.run(n);
        for (size_t i = 0; i < n; i++) {
            // Mixed as the sound board does: SSG added to both sides.
            const int32_t l = s.l[i] + s.ssg[i], r = s.r[i] + s.ssg[i];
            clipped += (l > 32767 || l < -32768 || r > 32767 || r < -32768) ? 1 : 0;
            wav.push_back(int16_t(std::clamp(l, -32768, 32767)));
            wav.push_back(int16_t(std::clamp(r, -32768, 32767)));
            ssg_peak = std::max(ssg_peak, s.ssg[i]);
        }
        // Flags are gathered after each stretch because the next step clears them. A kick lasts
        // about 0.28 s, so its flag shows up two steps after the hit.
        end_flags |= rig.chip->read(2);
    };
    for (int bar = 0; bar < 4; bar++) {
        for (int c = 0; c < 4; c++) {
            const int slot = (int[]){1, 2, 4, 5}[c];
            rig.key(slot, 0x0);
            fm_note(rig, slot, chords[bar][c]);
        }
        for (int slot : {1, 2, 4, 5}) rig.key(slot, 0xF);
        // In the first bar 16384 * 65.41 / 110 rounds to 9743, written as 0x0F and 0x26.
        const uint32_t dn = uint32_t(std::lround(16384.0 * roots[bar] / 110.0));
        rig.w0(0x19, uint8_t(dn & 0xFF));
        rig.w0(0x1A, uint8_t(dn >> 8));
        rig.w0(0x10, 0x80);
        for (int step = 0; step < 8; step++) {
            uint8_t hits = 0x04;                          // hat on every eighth
            if (step == 0 || step == 4 || step == 5) hits |= 0x01;  // kick
            if (step == 2 || step == 6) hits |= 0x02;     // snare
            rig.w0(0x1C, 0x07);                           // acknowledge the drum end flags
            // A bit left at 1 would keep its end flag masked, so the mask is opened again before
            // the drums start.
            rig.w0(0x1C, 0x00);
            rig.w1(0x00, hits);
            const double note = chords[bar][1 + step % 3] * 2.0;
            // The first note is 523.26 Hz, which gives a period of 239.
            const int tp = int(std::lround(125000.0 / note));
            rig.w0(0x00, uint8_t(tp & 0xFF));
            rig.w0(0x01, uint8_t(tp >> 8));
            play(eighth);
        }
    }
    for (int slot : {1, 2, 4, 5}) rig.key(slot, 0x0);
    rig.w0(0x08, 0x00);
    play(size_t(ymtest::kFs / 2));

    const std::string path = std::string(YM_WAV_DIR) + "/ym2610_demo.wav";
    write_wav(path, wav);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), long(44 + 2 * wav.size()));
    std::fclose(f);

    double energy = 0;
    for (int16_t v : wav) energy += double(v) * v;
    EXPECT_GT(std::sqrt(energy / double(wav.size())), 1000.0) << "audible";
    // One frame in a thousand may clip; clipped counts frames, not single channel samples.
    EXPECT_LT(clipped, int(wav.size() / 2 / 1000)) << "hardly any clipping";
    EXPECT_GT(ssg_peak, 0);
    EXPECT_EQ(end_flags & 0x07, 0x07) << "every drum sample played to its end";
    EXPECT_GT(rig.host.reads_b, 0);
    std::printf("wrote %s (%.2f s)\n", path.c_str(), double(wav.size() / 2) / ymtest::kFs);
}

}  // namespace
