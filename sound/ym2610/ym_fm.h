// The YM2610's FM unit: four channels (the chip's channel slots 1, 2, 4 and
// 5) of four operators each, the LFO, the envelope generator with SSG-EG, the
// eight algorithms with S1 feedback, and channel slot 2's per-operator
// frequency (special) mode.
//
// Timing: fm_sample is one complete pass over the operator slots, i.e. one FM
// sample of 144 master clocks (55,555 Hz at 8 MHz). Every third sample is an
// envelope tick (18,518 Hz), which is also when ADPCM-A advances.
//
// Left out: the operator pipeline's possible one-sample-old modulator paths
// (every modulator is taken from the current sample), and the absent channel
// slots 0 and 3, which are not modelled at all.
#pragma once

#include <cstdint>

namespace ymfm {

enum FmEgPhase : uint8_t { FM_ATTACK = 0, FM_DECAY = 1, FM_SUSTAIN = 2, FM_RELEASE = 3 };

struct FmOp {
    uint32_t phase;     // 20-bit accumulator; the top 10 bits are the wave phase
    uint32_t inc;       // phase increment per sample, including detune, multiple and PM
    int32_t env;        // attenuation, 0 (loudest) .. 1023 (silent), 0.09375 dB units
    uint8_t eg;         // FmEgPhase
    uint8_t key;        // key state acted on at the last sample start
    uint8_t key_in;     // key bit from register 0x28
    uint8_t inv;        // SSG-EG inversion flag (acts on the output only while keyed)
    uint8_t rate[4];    // effective 6-bit rate for each FmEgPhase (key scaling applied)
    uint8_t dt, mul, ks, ar, dr, sr, rr, ssg;
    uint32_t am_mask;   // all ones when LFO amplitude modulation applies
    uint32_t base_att;  // envelope (through SSG-EG inversion) plus total level
    uint16_t tl8;       // total level in attenuation units (8 per step)
    uint16_t sl_att;    // sustain threshold in attenuation units
    uint16_t fnum;      // the frequency this operator runs on (special mode aware)
    uint8_t block;
    uint8_t kc;         // key code from fnum/block
};

struct FmChannel {
    FmOp op[4];         // S1, S2, S3, S4: evaluation order
    int32_t fb1, fb2;   // S1's last and second-to-last outputs
    uint16_t fnum;      // channel frequency registers
    uint8_t block;
    uint8_t alg, fb, ams, pms;
    uint8_t pan_l, pan_r;
    uint8_t mixed;      // channel mask bit: contributes to the outputs
};

struct YmFm {
    FmChannel ch[4];            // chip channel slots 1, 2, 4, 5
    uint16_t sp_fnum[3];        // special-mode frequencies of slot 2's S1, S2, S3
    uint8_t sp_block[3];
    uint8_t latch_hi[2];        // 0xA4 group high-byte latch per part
    uint8_t latch_sp;           // 0xAC group high-byte latch (part 0 only)
    uint8_t c2_mode;            // 0x27 bits 7..6: 0 normal, 1 special, 2 CSM, 3 special
    uint8_t key_dirty;          // key inputs changed since the last sample start
    uint8_t ssg_eg_ops;         // operators with SSG-EG enabled
    uint8_t csm_pulse;          // a timer-A overflow keyed slot 2 in CSM mode
    uint8_t lfo_on, lfo_rate;
    uint32_t lfo_sub;           // samples counted towards the next LFO step
    uint32_t lfo_k;             // 7-bit LFO step
    uint32_t lfo_pm;            // PM waveform position (k >> 2) the increments were built for
    uint32_t eg_sub;            // divide-by-3 towards the next envelope tick
    uint32_t eg_count;          // 12-bit envelope tick counter
};

// channel_mask: bit c set = chip channel slot c (1, 2, 4, 5) is mixed.
void fm_reset(YmFm& fm, uint8_t channel_mask);
void fm_write(YmFm& fm, int part, uint8_t addr, uint8_t data);
void fm_set_c2_mode(YmFm& fm, uint8_t mode);
void fm_csm_key(YmFm& fm);

// One FM sample. Adds the channel sums to left/right and returns whether this
// sample was an envelope tick. Every step for every operator, in the chip's
// order: the reference for fm_generate.
bool fm_sample(YmFm& fm, int32_t& left, int32_t& right);

// n (at most kFmBlockMax) FM samples at once: left/right[i] receive sample
// i's channel sums and tick[i] whether it was an envelope tick. Output and
// state are those of n calls of fm_sample; the work is done channel by
// channel, since within a block (no register write inside it) the channels
// share only the envelope counter and the LFO. Within a channel the voice
// runs on its own between the samples at which the envelope, SSG-EG or the
// LFO act on an operator. A channel whose operators are all released to the
// bottom of their envelopes (and have no SSG-EG) is silent until a key or
// register write reaches it: its voice is not computed, only its phases
// advance.
constexpr uint32_t kFmBlockMax = 256;
void fm_generate(YmFm& fm, int32_t* left, int32_t* right, uint8_t* tick, uint32_t n);

}  // namespace ymfm
