// Reference ADPCM encoders for the tests, written from the chip's decoding
// rules: each picks, nibble by nibble, the code whose decoded value lands
// nearest the input, and keeps the decoder state it implies, so the expected
// chip output is known exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ymtest {

struct AdpcmAEncoder {
    int x = 0, k = 0;
    std::vector<int> decoded;  // accumulator after each nibble

    static int step(int k) { return int(std::floor(16.0 * std::pow(1.1, k))); }

    static int wrap12(int v) { return ((v & 0xFFF) ^ 0x800) - 0x800; }

    int apply(int nib) {
        const int mag = nib & 7;
        int d = ((2 * mag + 1) * step(k)) / 8;
        if (nib & 8) d = -d;
        static const int adj[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
        x = wrap12(x + d);
        k = std::min(48, std::max(0, k + adj[mag]));
        return x;
    }

    int encode(int target) {
        int best = 0, best_err = 1 << 30;
        for (int nib = 0; nib < 16; nib++) {
            const int mag = nib & 7;
            int d = ((2 * mag + 1) * step(k)) / 8;
            if (nib & 8) d = -d;
            const int err = std::abs(x + d - target);  // unwrapped: never aim across the wrap
            if (err < best_err) {
                best_err = err;
                best = nib;
            }
        }
        decoded.push_back(apply(best));
        return best;
    }

    // Two nibbles per byte, high first.
    std::vector<uint8_t> encode_all(const std::vector<int>& samples) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            const int hi = encode(samples[i]);
            const int lo = encode(samples[i + 1]);
            bytes.push_back(uint8_t((hi << 4) | lo));
        }
        return bytes;
    }
};

struct AdpcmBEncoder {
    int x = 0, step = 127;
    std::vector<int> decoded;

    int apply(int nib) {
        static const int scale[8] = {57, 57, 57, 57, 77, 102, 128, 153};
        const int mag = nib & 7;
        int d = ((2 * mag + 1) * step) / 8;
        if (nib & 8) d = -d;
        x = std::min(32767, std::max(-32768, x + d));
        step = std::min(24576, std::max(127, step * scale[mag] / 64));
        return x;
    }

    int encode(int target) {
        int best = 0, best_err = 1 << 30;
        for (int nib = 0; nib < 16; nib++) {
            const int mag = nib & 7;
            int d = ((2 * mag + 1) * step) / 8;
            if (nib & 8) d = -d;
            const int err = std::abs(std::min(32767, std::max(-32768, x + d)) - target);
            if (err < best_err) {
                best_err = err;
                best = nib;
            }
        }
        decoded.push_back(apply(best));
        return best;
    }

    std::vector<uint8_t> encode_all(const std::vector<int>& samples) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            const int hi = encode(samples[i]);
            const int lo = encode(samples[i + 1]);
            bytes.push_back(uint8_t((hi << 4) | lo));
        }
        return bytes;
    }
};

}  // namespace ymtest
