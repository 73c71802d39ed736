#include "sound/ym2610/ym_ssg.h"

#include "sound/ym2610/ym_tables.h"

namespace ymfm {

namespace {

// Envelope level for each shape at steps 0..63 since the shape write. Shapes
// that stop after one sweep hold step 32 for good.
constexpr auto kEnvShape = [] {
    struct T { uint8_t v[16][64]; } t{};
    for (int shape = 0; shape < 16; shape++) {
        const int cont = (shape >> 3) & 1, att = (shape >> 2) & 1;
        const int alt = (shape >> 1) & 1, hold = shape & 1;
        for (int s = 0; s < 64; s++) {
            int level;
            if ((hold || !cont) && s >= 32) {
                level = (cont && att != alt) ? 31 : 0;
            } else {
                int up = att;
                if (alt && ((s >> 5) & 1)) up ^= 1;
                level = up ? (s & 31) : 31 - (s & 31);
            }
            t.v[shape][s] = uint8_t(level);
        }
    }
    return t;
}();

constexpr uint32_t kEnvFollow = 32;

inline bool shape_stops(uint8_t shape) {
    return (shape & 1) || !(shape & 8);
}

// Summed level of the three channels for the present generator outputs.
inline uint32_t ssg_level(const YmSsg& s) {
    const uint32_t env_level = kEnvShape.v[s.regs[0x0D] & 15][s.env_t];
    const uint32_t noise = s.lfsr & 1;
    uint32_t sum = 0;
    for (int c = 0; c < 3; c++) {
        const uint32_t gate = (s.tone_out[c] | s.tone_dis[c]) & (noise | s.noise_dis[c]);
        const uint32_t idx = s.amp_idx[c] == kEnvFollow ? env_level : s.amp_idx[c];
        sum += gate ? ssg_levels[idx] : 0;
    }
    return sum;
}

// Ticks until the next generator changes state, at least 1 (a counter may
// stand at or past a period that was just shortened).
inline uint32_t ticks_to_event(const YmSsg& s) {
    auto left = [](uint32_t count, uint32_t period) { return count < period ? period - count : 1u; };
    uint32_t k = left(s.noise_count, s.noise_period);
    for (int c = 0; c < 3; c++) {
        const uint32_t t = left(s.tone_count[c], s.tone_period[c]);
        k = t < k ? t : k;
    }
    const uint32_t e = left(s.env_count, s.env_period);
    return e < k ? e : k;
}

// One 250 kHz tick with its events.
inline void ssg_tick(YmSsg& s) {
    for (int c = 0; c < 3; c++) {
        if (++s.tone_count[c] >= s.tone_period[c]) {
            s.tone_count[c] = 0;
            s.tone_out[c] ^= 1;
        }
    }
    if (++s.noise_count >= s.noise_period) {
        s.noise_count = 0;
        const uint32_t bit = (s.lfsr ^ (s.lfsr >> 3)) & 1;
        s.lfsr = (s.lfsr >> 1) | (bit << 16);
    }
    if (++s.env_count >= s.env_period) {
        s.env_count = 0;
        if (!(s.env_t == 32 && shape_stops(s.regs[0x0D] & 15))) s.env_t = (s.env_t + 1) & 63;
    }
    s.level = ssg_level(s);
}

// Runs n ticks and returns the sum of the levels after each of them. Ticks
// on which nothing changes state are skipped over in one step.
inline uint32_t ssg_run(YmSsg& s, uint32_t n) {
    uint32_t sum = 0;
    while (n) {
        const uint32_t k = ticks_to_event(s);
        if (k > n) {
            for (int c = 0; c < 3; c++) s.tone_count[c] += n;
            s.noise_count += n;
            s.env_count += n;
            return sum + n * s.level;
        }
        const uint32_t quiet = k - 1;
        for (int c = 0; c < 3; c++) s.tone_count[c] += quiet;
        s.noise_count += quiet;
        s.env_count += quiet;
        sum += quiet * s.level;
        ssg_tick(s);
        sum += s.level;
        n -= k;
    }
    return sum;
}

}  // namespace

void ssg_reset(YmSsg& ssg) {
    ssg = YmSsg{};
    ssg.lfsr = 1;
    for (uint8_t r = 0; r < 14; r++) ssg_write(ssg, r, 0);
}

void ssg_write(YmSsg& s, uint8_t addr, uint8_t data) {
    if (addr >= 16) return;
    s.regs[addr] = data;
    switch (addr) {
    case 0: case 1: case 2: case 3: case 4: case 5: {
        const int c = addr >> 1;
        const uint32_t tp = s.regs[2 * c] | ((s.regs[2 * c + 1] & 15) << 8);
        s.tone_period[c] = tp ? tp : 1;
        break;
    }
    case 6: {
        const uint32_t np = data & 31;
        s.noise_period = 2 * (np ? np : 1);
        break;
    }
    case 7:
        for (int c = 0; c < 3; c++) {
            s.tone_dis[c] = (data >> c) & 1;
            s.noise_dis[c] = (data >> (3 + c)) & 1;
        }
        break;
    case 8: case 9: case 10: {
        const uint32_t amp = data & 15;
        s.amp_idx[addr - 8] = (data & 0x10) ? kEnvFollow : (amp ? 2 * amp + 1 : 0);
        break;
    }
    case 11: case 12: {
        const uint32_t ep = s.regs[11] | (s.regs[12] << 8);
        s.env_period = ep ? ep : 1;
        break;
    }
    case 13:
        // A shape write restarts the envelope; its divider keeps running.
        s.env_t = 0;
        break;
    }
    s.level = ssg_level(s);
}

int32_t ssg_sample(YmSsg& s, bool point_sample) {
    uint32_t sum;
    if (!s.half) {
        sum = 2 * ssg_run(s, 4);
        s.carry = ssg_run(s, 1);
        sum += s.carry;
    } else {
        sum = s.carry + 2 * ssg_run(s, 4);
    }
    s.half ^= 1;
    // Average over 4.5 ticks (sum / 9), then scale the three levels by 2/3.
    if (point_sample) return int32_t(2 * s.level / 3);
    return int32_t(2 * sum / 27);
}

}  // namespace ymfm
