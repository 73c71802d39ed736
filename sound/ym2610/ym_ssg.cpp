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

constexpr uint32_t kLiveNoise = 8, kLiveEnv = 16, kLiveAll = 31;

// One LFSR shift: x^17 + x^14 + 1.
constexpr uint32_t lfsr_shift(uint32_t lfsr) {
    const uint32_t bit = (lfsr ^ (lfsr >> 3)) & 1;
    return (lfsr >> 1) | (bit << 16);
}

// The polynomial is primitive, so every non-zero state comes back after
// 2^17 - 1 shifts and a long idle stretch reduces to its remainder.
constexpr uint32_t kLfsrPeriod = 131071;
static_assert([] {
    uint32_t x = 1;
    for (uint32_t i = 0; i < kLfsrPeriod; i++) {
        x = lfsr_shift(x);
        if (x == 1) return i + 1 == kLfsrPeriod;
    }
    return false;
}());

// Envelope step after one period.
inline uint32_t env_step(uint32_t t, uint8_t shape) {
    return (t == 32 && shape_stops(shape)) ? t : (t + 1) & 63;
}

// n ticks of a counter that wraps to 0 on reaching its period, exactly as n
// single ticks would leave it; returns the number of wraps.
inline uint64_t counter_advance(uint32_t& count, uint32_t period, uint64_t n) {
    const uint64_t first = count < period ? period - count : 1;
    if (n < first) {
        count += uint32_t(n);
        return 0;
    }
    n -= first;
    count = uint32_t(n % period);
    return 1 + n / period;
}

// Which generators can reach the output with the present mixer and levels.
uint32_t live_generators(const YmSsg& s) {
    uint32_t live = 0;
    for (int c = 0; c < 3; c++) {
        if (s.amp_idx[c] == 0) continue;  // level 0 whatever the gate says
        if (!s.tone_dis[c]) live |= 1u << c;
        if (!s.noise_dis[c]) live |= kLiveNoise;
        if (s.amp_idx[c] == kEnvFollow) live |= kLiveEnv;
    }
    return live;
}

// Ticks until the next live generator changes state, at least 1 (a counter
// may stand at or past a period that was just shortened); ~0 when none is
// live.
inline uint32_t ticks_to_event(const YmSsg& s) {
    auto left = [](uint32_t count, uint32_t period) { return count < period ? period - count : 1u; };
    uint32_t k = ~0u;
    for (int c = 0; c < 3; c++) {
        if (!(s.live & (1u << c))) continue;
        const uint32_t t = left(s.tone_count[c], s.tone_period[c]);
        k = t < k ? t : k;
    }
    if (s.live & kLiveNoise) {
        const uint32_t t = left(s.noise_count, s.noise_period);
        k = t < k ? t : k;
    }
    if (s.live & kLiveEnv) {
        const uint32_t t = left(s.env_count, s.env_period);
        k = t < k ? t : k;
    }
    return k;
}

// n ticks on which no live generator reaches its period.
inline void advance_live(YmSsg& s, uint64_t n) {
    for (int c = 0; c < 3; c++)
        if (s.live & (1u << c)) s.tone_count[c] += uint32_t(n);
    if (s.live & kLiveNoise) s.noise_count += uint32_t(n);
    if (s.live & kLiveEnv) s.env_count += uint32_t(n);
}

// Brings every generator up to the present tick: the live ones by their
// pending ticks, the others by the ticks they stood idle.
void ssg_sync(YmSsg& s) {
    advance_live(s, s.pending);
    s.pending = 0;
    const uint64_t n = s.idle_ticks;
    if (n == 0) return;
    s.idle_ticks = 0;
    for (int c = 0; c < 3; c++) {
        if (s.live & (1u << c)) continue;
        s.tone_out[c] ^= uint32_t(counter_advance(s.tone_count[c], s.tone_period[c], n) & 1);
    }
    if (!(s.live & kLiveNoise)) {
        for (uint64_t k = counter_advance(s.noise_count, s.noise_period, n) % kLfsrPeriod; k; k--)
            s.lfsr = lfsr_shift(s.lfsr);
    }
    if (!(s.live & kLiveEnv)) {
        const uint64_t steps = counter_advance(s.env_count, s.env_period, n);
        const uint8_t shape = s.regs[0x0D] & 15;
        if (!shape_stops(shape)) {
            s.env_t = uint32_t((s.env_t + steps) & 63);
        } else {
            const uint32_t to_hold = (32 - s.env_t) & 63;
            s.env_t = steps >= to_hold ? 32 : uint32_t((s.env_t + steps) & 63);
        }
    }
}

// One tick of the generators in `mask` (bits as in `live`), their counters
// up to date; returns the level after it.
inline uint32_t ssg_tick(YmSsg& s, uint32_t mask) {
    for (int c = 0; c < 3; c++) {
        if ((mask & (1u << c)) && ++s.tone_count[c] >= s.tone_period[c]) {
            s.tone_count[c] = 0;
            s.tone_out[c] ^= 1;
        }
    }
    if ((mask & kLiveNoise) && ++s.noise_count >= s.noise_period) {
        s.noise_count = 0;
        s.lfsr = lfsr_shift(s.lfsr);
    }
    if ((mask & kLiveEnv) && ++s.env_count >= s.env_period) {
        s.env_count = 0;
        s.env_t = env_step(s.env_t, s.regs[0x0D] & 15);
    }
    s.level = ssg_level(s);
    return s.level;
}

// Runs n ticks and returns the sum of the levels after each of them. Only
// the ticks on which a live generator reaches its period cost work. With no
// live generator to_event counts down from ~0; reaching 0 after 2^32 ticks
// gives an event that changes nothing.
inline uint32_t ssg_run(YmSsg& s, uint32_t n) {
    s.idle_ticks += n;
    uint32_t sum = 0;
    while (n >= s.to_event) {
        const uint32_t k = s.to_event;
        advance_live(s, s.pending + k - 1);
        s.pending = 0;
        sum += (k - 1) * s.level;
        sum += ssg_tick(s, s.live);
        n -= k;
        s.to_event = ticks_to_event(s);
    }
    s.to_event -= n;
    s.pending += n;
    return sum + n * s.level;
}

// 4.5 ticks per sample: nine ticks per two samples, the middle one shared.
template <typename Run>
int32_t ssg_sample_with(YmSsg& s, bool point_sample, Run run) {
    uint32_t sum;
    if (!s.half) {
        sum = 2 * run(4);
        s.carry = run(1);
        sum += s.carry;
    } else {
        sum = s.carry + 2 * run(4);
    }
    s.half ^= 1;
    // Average over 4.5 ticks (sum / 9), then scale the three levels by 2/3.
    if (point_sample) return int32_t(2 * s.level / 3);
    return int32_t(2 * sum / 27);
}

}  // namespace

void ssg_reset(YmSsg& ssg) {
    ssg = YmSsg{};
    ssg.lfsr = 1;
    for (uint8_t r = 0; r < 14; r++) ssg_write(ssg, r, 0);
}

void ssg_write(YmSsg& s, uint8_t addr, uint8_t data) {
    if (addr >= 16) return;
    // Every generator is brought to the present under the old registers.
    ssg_sync(s);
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
    s.live = live_generators(s);
    s.to_event = ticks_to_event(s);
    s.level = ssg_level(s);
}

int32_t ssg_sample(YmSsg& s, bool point_sample) {
    return ssg_sample_with(s, point_sample, [&s](uint32_t n) { return ssg_run(s, n); });
}

void ssg_block(YmSsg& s, int32_t* out, uint32_t n, bool point_sample) {
    uint32_t i = 0;
    while (i < n) {
        // Most samples hold no event: their 4.5 ticks all sit at one level.
        const uint32_t level = s.level;
        uint32_t to_event = s.to_event, half = s.half, carry = s.carry;
        uint64_t ticks = 0;
        for (; i < n; i++) {
            const uint32_t t = half ? 4 : 5;
            if (to_event <= t) break;
            to_event -= t;
            ticks += t;
            const uint32_t sum = half ? carry + 8 * level : 9 * level;
            if (!half) carry = level;
            half ^= 1;
            out[i] = int32_t(point_sample ? 2 * level / 3 : 2 * sum / 27);
        }
        s.to_event = to_event;
        s.half = half;
        s.carry = carry;
        s.pending += ticks;
        s.idle_ticks += ticks;
        if (i < n) {
            out[i] = ssg_sample_with(s, point_sample, [&s](uint32_t k) { return ssg_run(s, k); });
            i++;
        }
    }
}

int32_t ssg_sample_reference(YmSsg& s, bool point_sample) {
    ssg_sync(s);
    const int32_t out = ssg_sample_with(s, point_sample, [&s](uint32_t n) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; i++) sum += ssg_tick(s, kLiveAll);  // heard or not
        return sum;
    });
    s.to_event = ticks_to_event(s);
    return out;
}

}  // namespace ymfm
