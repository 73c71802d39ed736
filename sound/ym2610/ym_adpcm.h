// The YM2610's two ADPCM units.
//
// ADPCM-A: six channels of 4-bit ADPCM at a fixed rate (master/432, 18,518 Hz,
// the envelope tick), decoded to a wrapping 12-bit accumulator, scaled by the
// channel's instrument level and the total level in 0.75 dB steps (a linear
// approximation within each 6 dB octave), with per-channel pan.
//
// ADPCM-B: one channel of 4-bit ADPCM at a variable rate (FM sample rate times
// delta-N / 65536), a saturating 16-bit accumulator with adaptive step size,
// linear interpolation between decoded values at the FM sample rate, a linear
// 8-bit level, pan and optional repeat.
//
// Both read their nibbles one byte at a time from the host's sample memory
// (24-bit addresses, 256-byte address units) through ymfm_external_read with
// their own access class. Each raises an end flag (status 1) when a sample
// ends, unless the flag is masked through register 0x1C; an end that happens
// while masked is lost. Left out: the YM2608 features of ADPCM-B (recording,
// RAM writes, limit address), which the YM2610 does not have.
#pragma once

#include <cstdint>

#include "sound/ym2610/ymfm_interface.h"

namespace ymfm {

struct AdpcmAChannel {
    uint32_t addr;        // next byte to read (24-bit)
    uint32_t end_mark;    // low 20 bits of (end + 1) * 256
    uint32_t playing;
    uint32_t low_next;    // 1: the low nibble of cur is due
    uint32_t cur;         // byte being played
    int32_t x;            // 12-bit accumulator
    int32_t k;            // step index 0..48
    int32_t out;          // level-scaled output, held between ticks
    uint32_t mul, shift;  // level: out = 16 * x * mul >> shift; mul 0 = silent
    int32_t pan_l, pan_r; // all ones when the output goes to that side, else 0
};

struct YmAdpcmA {
    AdpcmAChannel ch[6];
    uint8_t regs[0x30];
    uint32_t playing_mask;
    int32_t sum_l, sum_r;   // held outputs summed by pan, refreshed when they change
};

struct YmAdpcmB {
    uint8_t regs[0x10];
    uint32_t start, end;  // byte addresses: first byte, last byte
    uint32_t addr;
    uint32_t pos;         // 16-bit fraction of the nibble clock
    uint32_t delta_n;
    uint32_t playing, repeat;
    uint32_t low_next, cur;
    int32_t x, xp;        // current and previous decoded values
    int32_t step;
    int32_t level;
    uint32_t pan_l, pan_r;
};

// End-of-sample flags: status 1 bits 0..5 (ADPCM-A) and 7 (ADPCM-B).
struct YmAdpcmFlags {
    uint8_t flags;
    uint8_t mask;
};

void adpcm_a_reset(YmAdpcmA& a);
void adpcm_a_write(YmAdpcmA& a, uint8_t addr, uint8_t data);
// One ADPCM-A tick (every envelope tick); adds the held outputs to left/right.
void adpcm_a_tick(YmAdpcmA& a, YmAdpcmFlags& f, ymfm_interface& intf);
inline void adpcm_a_mix(const YmAdpcmA& a, int32_t& left, int32_t& right) {
    left += a.sum_l;
    right += a.sum_r;
}

void adpcm_b_reset(YmAdpcmB& b);
void adpcm_b_write(YmAdpcmB& b, YmAdpcmFlags& f, uint8_t addr, uint8_t data);
// One FM sample of ADPCM-B; adds its output to left/right.
void adpcm_b_sample(YmAdpcmB& b, YmAdpcmFlags& f, ymfm_interface& intf, int32_t& left, int32_t& right);

// The same for n samples at once: ADPCM-A ticks where tick[i] is set; both
// add their outputs to left[i]/right[i].
void adpcm_a_block(YmAdpcmA& a, YmAdpcmFlags& f, ymfm_interface& intf, const uint8_t* tick, int32_t* left,
                   int32_t* right, uint32_t n);
void adpcm_b_block(YmAdpcmB& b, YmAdpcmFlags& f, ymfm_interface& intf, int32_t* left, int32_t* right, uint32_t n);

}  // namespace ymfm
