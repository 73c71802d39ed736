// Output samples per second of a busy YM2610: four FM channels keyed with
// LFO modulation, three SSG tones with noise and the envelope, six ADPCM-A
// channels and the ADPCM-B channel playing. Measured two ways: one sample per
// generate call, and in runs of 928 samples, as the sound board asks for them
// between the writes of a driver ticking on timer B at 60 Hz. Beside it the
// chip as the demo's music drives it: a bass stack with feedback, a
// two-carrier lead and a four-carrier chord without LFO, two SSG tones on the
// envelope with the third tone and the noise unheard, three ADPCM-A drums,
// in the same runs. And the chip with only its ADPCM units playing, the FM
// channels and the SSG silent as after reset. Real time is 55,555 samples
// per second.
//
// `ym2610_bench --count CASE` (busy, single, music or adpcm) makes a fixed
// number of that case's samples inside fixed_work and nothing timed, for
// callgrind to count the host instructions per sample
// (--toggle-collect='*fixed_work*', see scripts/bench.sh).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sound/ym2610/ym2610.h"

namespace {

class BenchHost : public ymfm::ymfm_interface {
public:
    std::vector<uint8_t> mem;
    BenchHost() : mem(1 << 21) {
        uint32_t seed = 12345;
        for (uint8_t& b : mem) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
        }
    }
    uint8_t ymfm_external_read(ymfm::access_class, uint32_t address) override {
        return mem[address & (mem.size() - 1)];
    }
};

void w(ymfm::ym2610& chip, int part, uint8_t addr, uint8_t data) {
    chip.write(uint32_t(2 * part), addr);
    chip.write(uint32_t(2 * part + 1), data);
}

// ADPCM-A set up but not keyed: total level 0x3F, and the first `channels`
// channels at level 31 on both sides, each on its own sample of `length`
// 256-byte units.
void setup_adpcm_a(ymfm::ym2610& chip, int channels, int length) {
    w(chip, 1, 0x01, 0x3F);
    for (int n = 0; n < channels; n++) {
        const int start = n * length, end = start + length - 1;
        w(chip, 1, uint8_t(0x08 + n), 0xDF);
        w(chip, 1, uint8_t(0x10 + n), uint8_t(start & 0xFF));
        w(chip, 1, uint8_t(0x18 + n), uint8_t(start >> 8));
        w(chip, 1, uint8_t(0x20 + n), uint8_t(end & 0xFF));
        w(chip, 1, uint8_t(0x28 + n), uint8_t(end >> 8));
    }
}

// ADPCM-B: repeating, about 34 kHz nibble rate.
void setup_adpcm_b(ymfm::ym2610& chip) {
    w(chip, 0, 0x12, 0x00);
    w(chip, 0, 0x13, 0x18);
    w(chip, 0, 0x14, 0xFF);
    w(chip, 0, 0x15, 0x1F);
    w(chip, 0, 0x19, 0x40);
    w(chip, 0, 0x1A, 0x9C);
    w(chip, 0, 0x1B, 0xC0);
    w(chip, 0, 0x11, 0xC0);
    w(chip, 0, 0x10, 0x90);
}

void setup_busy(ymfm::ym2610& chip) {
    w(chip, 0, 0x22, 0x08 | 5);  // LFO on
    const int slots[4] = {1, 2, 4, 5};
    const uint16_t fnums[4] = {654, 824, 980, 1038};
    for (int i = 0; i < 4; i++) {
        const int part = slots[i] / 3, off = slots[i] % 3;
        for (int k = 0; k < 4; k++) {
            const uint8_t base = uint8_t(4 * k + off);
            w(chip, part, uint8_t(0x30 + base), uint8_t(0x01 + k));
            w(chip, part, uint8_t(0x40 + base), uint8_t(k == 3 ? 0 : 20 + 4 * k));
            w(chip, part, uint8_t(0x50 + base), 0x1F);
            w(chip, part, uint8_t(0x60 + base), 0x85);
            w(chip, part, uint8_t(0x70 + base), 0x02);
            w(chip, part, uint8_t(0x80 + base), 0x24);
            w(chip, part, uint8_t(0x90 + base), i == 3 && k == 0 ? 0x0A : 0x00);
        }
        w(chip, part, uint8_t(0xB0 + off), uint8_t((5 << 3) | (i * 2)));
        w(chip, part, uint8_t(0xB4 + off), 0xC0 | 0x20 | 0x03);
        w(chip, part, uint8_t(0xA4 + off), uint8_t((4 << 3) | (fnums[i] >> 8)));
        w(chip, part, uint8_t(0xA0 + off), uint8_t(fnums[i] & 0xFF));
        w(chip, 0, 0x28, uint8_t(0xF0 | (part << 2) | off));
    }
    // SSG: three tones, noise on C, envelope on B.
    const uint16_t tps[3] = {284, 213, 169};
    for (int c = 0; c < 3; c++) {
        w(chip, 0, uint8_t(2 * c), uint8_t(tps[c] & 0xFF));
        w(chip, 0, uint8_t(2 * c + 1), uint8_t(tps[c] >> 8));
    }
    w(chip, 0, 0x06, 7);
    w(chip, 0, 0x07, 0x18);
    w(chip, 0, 0x08, 0x0F);
    w(chip, 0, 0x09, 0x10);
    w(chip, 0, 0x0A, 0x0C);
    w(chip, 0, 0x0B, 0x40);
    w(chip, 0, 0x0C, 0x00);
    w(chip, 0, 0x0D, 0x0E);
    // ADPCM-A: six channels on long samples (about 28 s each).
    setup_adpcm_a(chip, 6, 0x400);
    w(chip, 1, 0x00, 0x3F);
    setup_adpcm_b(chip);
}

void setup_adpcm_only(ymfm::ym2610& chip) {
    setup_adpcm_a(chip, 6, 0x400);
    w(chip, 1, 0x00, 0x3F);
    setup_adpcm_b(chip);
}

// The demo's patches (operator bytes in register order S1, S3, S2, S4 for
// DT/MUL, TL, KS/AR, AM/DR, SR, SL/RR, then feedback/algorithm), held
// notes, and its SSG and ADPCM-A set-up.
void setup_music(ymfm::ym2610& chip) {
    static const uint8_t patches[3][25] = {
        {0x01, 0x02, 0x01, 0x01, 0x1C, 0x28, 0x20, 0x06, 0x1F, 0x1F, 0x1F, 0x1F, 0x08,
         0x08, 0x0A, 0x04, 0x00, 0x00, 0x00, 0x02, 0x27, 0x27, 0x27, 0x28, 0x30},
        {0x02, 0x04, 0x01, 0x01, 0x20, 0x24, 0x0A, 0x0A, 0x1F, 0x1F, 0x1C, 0x1C, 0x05,
         0x05, 0x03, 0x03, 0x01, 0x01, 0x01, 0x01, 0x25, 0x25, 0x16, 0x16, 0x2C},
        {0x01, 0x02, 0x01, 0x04, 0x26, 0x30, 0x28, 0x34, 0x10, 0x10, 0x10, 0x10, 0x02,
         0x02, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x14, 0x14, 0x14, 0x14, 0x07},
    };
    const int slots[4] = {1, 2, 4, 5};
    const int patch_of[4] = {0, 1, 2, 2};
    const uint16_t fnums[4] = {617, 1038, 824, 980};
    const uint8_t blocks[4] = {2, 4, 4, 4};
    for (int i = 0; i < 4; i++) {
        const int part = slots[i] / 3, off = slots[i] % 3;
        const uint8_t* pt = patches[patch_of[i]];
        for (int r = 0; r < 24; r++) w(chip, part, uint8_t(0x30 + 4 * r + off), pt[r]);
        w(chip, part, uint8_t(0xB0 + off), pt[24]);
        w(chip, part, uint8_t(0xB4 + off), 0xC0);
        w(chip, part, uint8_t(0xA4 + off), uint8_t((blocks[i] << 3) | (fnums[i] >> 8)));
        w(chip, part, uint8_t(0xA0 + off), uint8_t(fnums[i] & 0xFF));
    }
    w(chip, 0, 0x07, 0x1C);  // tones A and B, noise on C (whose level is 0)
    w(chip, 0, 0x0B, 0x00);
    w(chip, 0, 0x0C, 0x03);
    w(chip, 0, 0x06, 0x0C);
    w(chip, 0, 0x00, 0x8E);
    w(chip, 0, 0x02, 0x6A);
    w(chip, 0, 0x03, 0x01);
    w(chip, 0, 0x08, 0x10);
    w(chip, 0, 0x09, 0x0D);
    setup_adpcm_a(chip, 3, 0x40);
}

// A new bar of the music: every voice keyed again, the drums and the SSG
// envelope restarted.
void music_bar(ymfm::ym2610& chip) {
    for (uint8_t code : {1, 2, 5, 6}) {
        w(chip, 0, 0x28, code);
        w(chip, 0, 0x28, uint8_t(0xF0 | code));
    }
    w(chip, 0, 0x0D, 0x00);
    w(chip, 1, 0x00, 0x07);
}

struct Rates {
    double best, median;
};

// Several rounds of 3 s of audio each, asked for `per_call` samples at a
// time; `every_round` (the busy chip: the ADPCM-A samples restarted, as a
// driver would, so all six channels keep playing) runs at each round's
// start, `every_bar` (the music) every 64 calls. The machine is shared, so
// the best round is the figure and the median is shown beside it.
Rates measure(ymfm::ym2610& chip, uint32_t per_call, int64_t& checksum, void (*every_round)(ymfm::ym2610&),
              void (*every_bar)(ymfm::ym2610&)) {
    const int rounds = 15;
    const int64_t samples = 3 * 55555;
    std::vector<ymfm::ym2610::output_data> out(per_call);
    std::vector<double> rates;
    for (int round = 0; round < rounds; round++) {
        if (every_round) every_round(chip);
        const auto t0 = std::chrono::steady_clock::now();
        int64_t calls = 0;
        for (int64_t i = 0; i < samples; i += per_call) {
            if (every_bar && calls++ % 64 == 0) every_bar(chip);
            const uint32_t n = uint32_t(std::min<int64_t>(per_call, samples - i));
            chip.generate(out.data(), n);
            for (uint32_t k = 0; k < n; k++) checksum += out[k].data[0] + out[k].data[1] + out[k].data[2];
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rates.push_back(double(samples) / secs);
    }
    std::sort(rates.begin(), rates.end());
    return {rates.back(), rates[rates.size() / 2]};
}

void report(const char* how, const Rates& r) {
    std::printf("ym2610 %s: %.0f samples/s best, %.0f median (%.1fx / %.1fx real time at 55,555/s), %.1f ns per sample\n",
                how, r.best, r.median, r.best / 55555.0, r.median / 55555.0, 1e9 / r.best);
}

// What one timed or counted run does before and during its samples.
struct Case {
    const char* name;
    void (*setup)(ymfm::ym2610&);
    uint32_t per_call;
    void (*every_round)(ymfm::ym2610&);
    void (*every_bar)(ymfm::ym2610&);
};

void restart_a(ymfm::ym2610& c) { w(c, 1, 0x00, 0x3F); }

const Case kCases[] = {
    {"busy", setup_busy, 928, restart_a, nullptr},
    {"single", setup_busy, 1, restart_a, nullptr},
    {"music", setup_music, 928, nullptr, music_bar},
    {"adpcm", setup_adpcm_only, 928, restart_a, nullptr},
};

constexpr int64_t kCountedSamples = 200000;

__attribute__((noinline)) int64_t fixed_work(ymfm::ym2610& chip, const Case& c, int64_t samples) {
    std::vector<ymfm::ym2610::output_data> out(c.per_call);
    int64_t checksum = 0, calls = 0;
    if (c.every_round) c.every_round(chip);
    for (int64_t i = 0; i < samples; i += c.per_call) {
        if (c.every_bar && calls++ % 64 == 0) c.every_bar(chip);
        const uint32_t n = uint32_t(std::min<int64_t>(c.per_call, samples - i));
        chip.generate(out.data(), n);
        for (uint32_t k = 0; k < n; k++) checksum += out[k].data[0] + out[k].data[1] + out[k].data[2];
    }
    return checksum;
}

int count_case(const char* name) {
    for (const Case& c : kCases) {
        if (std::strcmp(name, c.name) != 0) continue;
        BenchHost host;
        ymfm::ym2610 chip(host, 0x36);
        chip.set_fidelity(ymfm::OPN_FIDELITY_MED);
        chip.reset();
        c.setup(chip);
        const int64_t checksum = fixed_work(chip, c, kCountedSamples);
        std::printf("%-8s fixed work: %lld samples (checksum %lld)\n", c.name, static_cast<long long>(kCountedSamples),
                    static_cast<long long>(checksum));
        return 0;
    }
    std::fprintf(stderr, "usage: ym2610_bench [--count busy|single|music|adpcm]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) return count_case(argv[2]);
    if (argc != 1) return count_case("");

    BenchHost host;
    ymfm::ym2610 chip(host, 0x36);
    chip.set_fidelity(ymfm::OPN_FIDELITY_MED);
    chip.reset();
    setup_busy(chip);

    ymfm::ym2610::output_data out;
    int64_t checksum = 0;
    for (int i = 0; i < 100000; i++) {  // warm up
        chip.generate(&out, 1);
        checksum += out.data[0] ^ out.data[2];
    }
    const Rates runs = measure(chip, 928, checksum, restart_a, nullptr);
    const Rates single = measure(chip, 1, checksum, restart_a, nullptr);
    const uint8_t flags = chip.read(2);

    ymfm::ym2610 music(host, 0x36);
    music.set_fidelity(ymfm::OPN_FIDELITY_MED);
    music.reset();
    setup_music(music);
    const Rates song = measure(music, 928, checksum, nullptr, music_bar);

    ymfm::ym2610 adpcm(host, 0x36);
    adpcm.set_fidelity(ymfm::OPN_FIDELITY_MED);
    adpcm.reset();
    setup_adpcm_only(adpcm);
    const Rates samples_only = measure(adpcm, 928, checksum, restart_a, nullptr);

    // The first line is the board's way of asking.
    report("busy chip", runs);
    report("busy chip, one sample per call", single);
    report("music chip", song);
    report("ADPCM-only chip", samples_only);
    std::printf("ym2610 target 2,200,000 samples/s: %s; end flags %02X (none expected), checksum %lld\n",
                runs.best >= 2.2e6 ? "met" : "MISSED", flags, static_cast<long long>(checksum));
    return 0;
}
