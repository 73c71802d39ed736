/*
 * Decodes the chip's two sample units and adds their sound to the caller's left and right sums.
 * Register writes set up addresses, levels and panning; after that, ADPCM-A moves one nibble per
 * channel on each envelope tick, while ADPCM-B advances a 16-bit fraction on every output sample.
 * Both fetch bytes through the host interface, high nibble first, and report a finished sample in
 * the shared end flags. ADPCM-A holds its panned sums between ticks, so whatever changes a
 * channel's output or panning must also refresh them.
 */
#include "sound/ym2610/ym_adpcm.h"

#include "sound/ym2610/ym_tables.h"

namespace ymfm {

namespace {

// Turns both level registers into a multiplier and a shift: every 8 steps of v halve the output. v
// = 0 gives 15 and 5, v = 9 gives 14 and 6. From 63 on the channel is mute, so a total level of 0
// silences all six. The held output keeps its old level until the next nibble.
void adpcm_a_level(YmAdpcmA& a, int n) {
    AdpcmAChannel& c = a.ch[n];
    const uint32_t il = a.regs[0x08 + n] & 31;
    const uint32_t atl = a.regs[0x01] & 63;
    const uint32_t v = (31 - il) + (63 - atl);
    if (v >= 63) {
        c.mul = 0;
        c.shift = 0;
    } else {
        c.mul = 15 - (v & 7);
        c.shift = 5 + (v >> 3);
    }
}

inline void adpcm_a_output(AdpcmAChannel& c) {
    // Two low bits are dropped after scaling (toward minus infinity).
    c.out = ((16 * c.x * int32_t(c.mul)) >> c.shift) & ~3;
}

// The pans are masks, 0 or -1, so the AND passes an output whole or drops it.
void adpcm_a_resum(YmAdpcmA& a) {
    int32_t l = 0, r = 0;
    for (const AdpcmAChannel& c : a.ch) {
        l += c.out & c.pan_l;
        r += c.out & c.pan_r;
    }
    a.sum_l = l;
    a.sum_r = r;
}

}  // namespace

void adpcm_a_reset(YmAdpcmA& a) {
    a = YmAdpcmA{};
    for (int n = 0; n < 6; n++) adpcm_a_write(a, uint8_t(0x08 + n), 0xDF);
}

void adpcm_a_write(YmAdpcmA& a, uint8_t addr, uint8_t data) {
    if (addr >= 0x30) return;
    a.regs[addr] = data;
    if (addr == 0x00) {
        const uint32_t sel = data & 0x3F;
        for (int n = 0; n < 6; n++) {
            if (!((sel >> n) & 1)) continue;
            AdpcmAChannel& c = a.ch[n];
            if (data & 0x80) {
                c.playing = 0;
                c.x = 0;
                c.out = 0;
                continue;
            }
            // The start address is read only at key-on; later writes to it wait for the next one.
            const uint32_t start = a.regs[0x10 + n] | (a.regs[0x18 + n] << 8);
            const uint32_t end = a.regs[0x20 + n] | (a.regs[0x28 + n] << 8);
            c.addr = (start << 8) & 0xFFFFFF;
            // Marks the first byte after the last block, in 20 bits: end 0x12FF gives 0x130000,
            // kept as 0x30000. A start with the same low 20 bits ends on its first tick without a
            // read.
            c.end_mark = ((end + 1) << 8) & 0xFFFFF;
            c.low_next = 0;
            c.x = 0;
            c.k = 0;
            c.out = 0;
            c.playing = 1;
        }
        a.playing_mask = 0;
        for (int n = 0; n < 6; n++) a.playing_mask |= a.ch[n].playing << n;
        // Keyed channels now output 0; without this the old sums would sound until the next tick.
        adpcm_a_resum(a);
    } else if (addr == 0x01) {
        for (int n = 0; n < 6; n++) adpcm_a_level(a, n);
    } else if (addr >= 0x08 && addr < 0x0E) {
        const int n = addr - 0x08;
        a.ch[n].pan_l = -(data >> 7);
        a.ch[n].pan_r = -((data >> 6) & 1);
        adpcm_a_level(a, n);
        adpcm_a_resum(a);
    } else if (addr >= 0x20 && addr < 0x2E && (addr & 7) < 6) {
        // The end address is compared live, so a new one applies at once.
        const int n = addr & 7;
        const uint32_t end = a.regs[0x20 + n] | (a.regs[0x28 + n] << 8);
        a.ch[n].end_mark = ((end + 1) << 8) & 0xFFFFF;
    }
}

void adpcm_a_tick(YmAdpcmA& a, YmAdpcmFlags& f, ymfm_interface& intf) {
    uint32_t playing = a.playing_mask;
    if (!playing) return;
    // A channel that is not playing holds an output of 0, so the sums are
    // those of the playing ones.
    int32_t l = 0, r = 0;
    do {
        const int n = __builtin_ctz(playing);
        // Drops the lowest set bit. The loop walks a local copy, so a channel ending below can
        // leave a.playing_mask safely.
        playing &= playing - 1;
        AdpcmAChannel& c = a.ch[n];
        uint32_t nib;
        if (!c.low_next) {
            // Checked only before a high nibble, so both halves of the last byte are played.
            if ((c.addr & 0xFFFFF) == c.end_mark) {
                c.playing = 0;
                c.x = 0;
                c.out = 0;
                a.playing_mask &= ~(1u << n);
                f.flags |= uint8_t((1u << n) & ~f.mask);
                continue;
            }
            c.cur = intf.ymfm_external_read(ACCESS_ADPCM_A, c.addr);
            c.addr = (c.addr + 1) & 0xFFFFFF;
            nib = c.cur >> 4;
            c.low_next = 1;
        } else {
            nib = c.cur & 15;
            c.low_next = 0;
        }
        // The accumulator wraps at 12 bits.
        c.x = int32_t(uint32_t(c.x + adpcm_a_decode.delta[c.k][nib]) << 20) >> 20;
        // Must follow the delta lookup, which needs the step index from before this nibble.
        c.k = adpcm_a_decode.next[c.k][nib];
        adpcm_a_output(c);
        l += c.out & c.pan_l;
        r += c.out & c.pan_r;
    } while (playing);
    a.sum_l = l;
    a.sum_r = r;
}

void adpcm_b_reset(YmAdpcmB& b) {
    b = YmAdpcmB{};
    b.step = 127;
}

void adpcm_b_write(YmAdpcmB& b, YmAdpcmFlags& f, uint8_t addr, uint8_t data) {
    if (addr < 0x10 || addr >= 0x20) return;
    b.regs[addr - 0x10] = data;
    switch (addr) {
    case 0x10:
        f.flags &= 0x7F;
        b.repeat = (data >> 4) & 1;
        if (data & 1) {
            // RESET holds the decoder cleared and wins over START.
            b.x = b.xp = 0;
            b.step = 127;
            b.pos = 0;
            b.playing = 0;
        } else if (data & 0x80) {
            b.addr = b.start;
            b.pos = 0;
            b.low_next = 0;
            b.x = b.xp = 0;
            b.step = 127;
            b.playing = 1;
        } else {
            // Neither START nor RESET: playback stops without raising the end flag, and the step
            // size is kept.
            b.playing = 0;
            b.x = b.xp = 0;
        }
        break;
    case 0x11:
        b.pan_l = data >> 7;
        b.pan_r = (data >> 6) & 1;
        break;
    case 0x12: case 0x13:
        b.start = uint32_t(b.regs[2] | (b.regs[3] << 8)) << 8;
        break;
    case 0x14: case 0x15:
        // Addresses count 256-byte blocks and the end is inclusive: 0x0012 in both register pairs
        // plays 0x1200 to 0x12FF.
        b.end = (uint32_t(b.regs[4] | (b.regs[5] << 8)) << 8) | 0xFF;
        break;
    case 0x19: case 0x1A:
        b.delta_n = b.regs[9] | (b.regs[10] << 8);
        break;
    case 0x1B:
        b.level = data;
        break;
    }
}

void adpcm_a_block(YmAdpcmA& a, YmAdpcmFlags& f, ymfm_interface& intf, const uint8_t* tick, int32_t* left,
                   int32_t* right, uint32_t n) {
    // With nothing playing the held outputs are all 0 and no tick moves them.
    if (!a.playing_mask) return;
    for (uint32_t i = 0; i < n; i++) {
        // The tick comes before the sums are added, as in single-sample generation. If the last
        // channel ends here, the sums become 0 and the rest of the block adds nothing.
        if (tick[i]) adpcm_a_tick(a, f, intf);
        left[i] += a.sum_l;
        right[i] += a.sum_r;
    }
}

namespace {

inline void adpcm_b_step(YmAdpcmB& b, YmAdpcmFlags& f, ymfm_interface& intf, int32_t& left, int32_t& right) {
    if (!b.playing) return;
    // delta_n is at most 0xFFFF, so a sample takes at most one nibble; 0x8000 takes one every
    // second sample.
    b.pos += b.delta_n;
    if (b.pos > 0xFFFF) {
        b.pos &= 0xFFFF;
        uint32_t nib;
        if (!b.low_next) {
            b.cur = intf.ymfm_external_read(ACCESS_ADPCM_B, b.addr);
            nib = b.cur >> 4;
            b.low_next = 1;
        } else {
            nib = b.cur & 15;
            b.low_next = 0;
            // Tested after the low nibble is taken. Without repeat that last nibble is discarded
            // undecoded, and this sample adds nothing.
            if (b.addr == b.end) {
                if (!b.repeat) {
                    b.playing = 0;
                    b.x = b.xp = 0;
                    f.flags |= uint8_t(0x80 & ~f.mask);
                    return;
                }
                // Loop: the nibble just taken starts the fresh decode.
                b.addr = b.start;
                b.pos = 0;
                b.x = b.xp = 0;
                b.step = 127;
            } else {
                b.addr = (b.addr + 1) & 0xFFFFFF;
            }
        }
        const uint32_t mag = nib & 7;
        // With step 127, nibble 3 gives 7 * 127 >> 3 = 111, and nibble 11 gives -111.
        int32_t d = (int32_t(2 * mag + 1) * b.step) >> 3;
        if (nib & 8) d = -d;
        b.xp = b.x;
        int32_t x = b.x + d;
        b.x = x > 32767 ? 32767 : (x < -32768 ? -32768 : x);
        int32_t s = (b.step * adpcm_b_scale[mag]) >> 6;
        b.step = s < 127 ? 127 : (s > 24576 ? 24576 : s);
    }
    // Interpolates from the previous to the current decoded value by the fraction in pos: 0 to 111
    // at 0x8000 gives 55. The products can reach 2^31 in magnitude, hence 64 bits. Level 255 then
    // scales to just under half.
    const int64_t y = (int64_t(b.xp) * (65536 - b.pos) + int64_t(b.x) * b.pos) >> 16;
    const int32_t out = int32_t((y * b.level) >> 9);
    left += b.pan_l ? out : 0;
    right += b.pan_r ? out : 0;
}

}  // namespace

void adpcm_b_sample(YmAdpcmB& b, YmAdpcmFlags& f, ymfm_interface& intf, int32_t& left, int32_t& right) {
    adpcm_b_step(b, f, intf, left, right);
}

void adpcm_b_block(YmAdpcmB& b, YmAdpcmFlags& f, ymfm_interface& intf, int32_t* left, int32_t* right, uint32_t n) {
    // Once playback stops, the remaining samples need no change.
    for (uint32_t i = 0; i < n && b.playing; i++) adpcm_b_step(b, f, intf, left[i], right[i]);
}

}  // namespace ymfm
