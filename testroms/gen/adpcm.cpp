/*
 * Converts signed 16-bit samples to 4-bit codes and back in two formats. A shared encode template
 * tries the sixteen nibbles on copies of the decoder state, then commits the chosen one to the
 * real state. The decoders run the same step functions from the same initial state, so they
 * retrace the values the encoder saw.
 */
#include "testroms/gen/adpcm.h"

#include <cstdlib>

namespace {

const int kStepA[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,  55,  60,  66,  73,
                        80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371,
                        408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
const int kAdjA[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
const int kScaleB[8] = {57, 57, 57, 57, 77, 102, 128, 153};

struct StateA {
    int x = 0;  // -2048..2047
    int k = 0;
};

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// One nibble through the ADPCM-A decoder; returns the new accumulator.
int step_a(StateA& s, int nib) {
    int mag = nib & 7;
    // The odd multiplier makes even magnitude 0 move the accumulator: at k = 0 it gives 16 / 8 =
    // 2, and magnitude 7 gives 15 * 16 / 8 = 30.
    int d = ((2 * mag + 1) * kStepA[s.k]) / 8;
    if (nib & 8) d = -d;
    int x = (s.x + d) & 0xFFF;
    s.x = x >= 2048 ? x - 4096 : x;
    s.k = clampi(s.k + kAdjA[mag], 0, 48);
    return s.x;
}

struct StateB {
    int x = 0;
    int delta = 127;
};

int step_b(StateB& s, int nib) {
    int mag = nib & 7;
    int d = ((2 * mag + 1) * s.delta) / 8;
    if (nib & 8) d = -d;
    s.x = clampi(s.x + d, -32768, 32767);
    // From 127, magnitude 7 gives 127 * 153 / 64 = 303, while magnitude 0 gives 113 and is held at
    // 127.
    s.delta = clampi((s.delta * kScaleB[mag]) / 64, 127, 24576);
    return s.x;
}

// Needs the state from before the step, because step_a also moves k; encode therefore passes s,
// not the trial copy.
bool overflows(const StateA& s, int before, int nib) {
    int d = (2 * (nib & 7) + 1) * kStepA[s.k] / 8;
    int raw = before + ((nib & 8) ? -d : d);
    return raw < -2048 || raw > 2047;
}
bool overflows(const StateB&, int, int) { return false; }

template <typename State, typename Step>
std::vector<uint8_t> encode(const std::vector<int16_t>& pcm, int shift, Step step, bool wraps) {
    // An odd count rounds up and leaves the last low nibble 0, so three samples decode to four.
    std::vector<uint8_t> out((pcm.size() + 1) / 2, 0);
    State s;
    for (size_t i = 0; i < pcm.size(); ++i) {
        int target = pcm[i] >> shift;
        int best = 0;
        long best_err = -1;
        for (int nib = 0; nib < 16; ++nib) {
            State t = s;
            int before = t.x;
            int v = step(t, nib);
            // A wrapping accumulator must never be driven across its ends:
            // the sample would jump by the full range.
            if (wraps && overflows(s, before, nib)) continue;
            long err = std::labs(static_cast<long>(v) - target);
            // Strict comparison keeps the lowest nibble on a tie. Some nibble always passes the
            // wrap test: the smallest move is at most 1552 / 8 = 194, which fits in at least one
            // direction.
            if (best_err < 0 || err < best_err) {
                best_err = err;
                best = nib;
            }
        }
        step(s, best);
        if (i & 1)
            out[i / 2] |= static_cast<uint8_t>(best);
        else
            out[i / 2] = static_cast<uint8_t>(best << 4);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> adpcma_encode(const std::vector<int16_t>& pcm) {
    return encode<StateA>(pcm, 4, step_a, true);
}

std::vector<int16_t> adpcma_decode(const std::vector<uint8_t>& data) {
    std::vector<int16_t> out;
    out.reserve(data.size() * 2);
    StateA s;
    for (uint8_t b : data) {
        out.push_back(static_cast<int16_t>(step_a(s, b >> 4) * 16));
        out.push_back(static_cast<int16_t>(step_a(s, b & 15) * 16));
    }
    return out;
}

std::vector<uint8_t> adpcmb_encode(const std::vector<int16_t>& pcm) {
    return encode<StateB>(pcm, 0, step_b, false);
}

std::vector<int16_t> adpcmb_decode(const std::vector<uint8_t>& data) {
    std::vector<int16_t> out;
    out.reserve(data.size() * 2);
    StateB s;
    for (uint8_t b : data) {
        out.push_back(static_cast<int16_t>(step_b(s, b >> 4)));
        out.push_back(static_cast<int16_t>(step_b(s, b & 15)));
    }
    return out;
}
