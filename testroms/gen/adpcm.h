// Encoders for the YM2610's two ADPCM units, and the chip's decoders as
// its data sheet describes them, which the encoders run to choose every
// nibble (a greedy search: the nibble whose decoded value lands nearest
// the input, so the decoder's state never drifts from the encoder's).
//
// ADPCM-A: 12-bit accumulator that wraps, 49 step sizes, fixed 18,518 Hz.
// ADPCM-B: 16-bit saturating accumulator, adaptive step 127-24,576, rate
// set by delta-N. Both pack two samples per byte, high nibble first.
// Input and decoded output are signed 16-bit samples (ADPCM-A's 12 bits
// scaled up by 16).
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> adpcma_encode(const std::vector<int16_t>& pcm);
std::vector<int16_t> adpcma_decode(const std::vector<uint8_t>& data);
std::vector<uint8_t> adpcmb_encode(const std::vector<int16_t>& pcm);
std::vector<int16_t> adpcmb_decode(const std::vector<uint8_t>& data);
