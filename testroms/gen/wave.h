// Waveforms of the demo's samples, synthesised here: drums for ADPCM-A
// at its fixed 18,518 Hz and a sung chord for ADPCM-B. Deterministic: the
// noise comes from a fixed linear congruential sequence.
#pragma once

#include <cstdint>
#include <vector>

constexpr double kAdpcmARate = 8000000.0 / 432.0;
constexpr double kChoirRate = 18518.5;  // played with delta-N 21845

std::vector<int16_t> wave_kick();
std::vector<int16_t> wave_snare();
std::vector<int16_t> wave_hat();
std::vector<int16_t> wave_zap();
std::vector<int16_t> wave_choir();
