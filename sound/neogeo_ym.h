// The adapter between the sound board and our YM2610 model: one chip,
// owned by the host-interface subclass `neogeo_ym`, which serves the
// chip's reads of sample memory from the cartridge's V ROM images.
//
// The ADPCM-A and ADPCM-B units share one sample address space: the V ROM
// images concatenated in load order (at most eight), read in place; any
// address past the last image reads 0. Everything that is timing (the
// chip's two timers, its interrupt, when frames are made) lives in the
// sound board, so the chip's own timer, busy and interrupt hooks stay idle.
//
// Output: each stereo frame is one chip sample (one FM sample period, 72
// Z80 cycles). The SSG, which the chip delivers as one unipolar mono
// stream, is added to both sides at full level; the sums are clamped to
// 16 bits and nothing else is scaled.
//
// Until ym_init runs there is no chip: reads give 0, writes and resets do
// nothing, and generation makes silence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/types.h"

// Makes the chip on the first call (later calls reuse it), takes the first
// min(count, 8) images, sets the fidelity and resets the chip.
void ym_init(const uint8_t* const* images, const size_t* sizes, int count);
void ym_reset();
uint8_t ym_read(int offset);                // 0-3: status A, data A, status B (ADPCM flags), 0
void ym_write(int offset, uint32_t data);   // 0-3: address A, data A, address B, data B; low byte used
void ym_generate(StereoFrame* out, uint64_t count);

// The chip's view of sample memory (access class as the chip numbers it:
// 1 ADPCM-A, 2 ADPCM-B; any other class reads 0), through the same hook the
// chip calls. 0 before ym_init.
uint8_t ym_sample_read(int access_class, uint32_t address);

// One output side: an FM+ADPCM stream plus the SSG, clamped to 16 bits.
inline int16_t ym_mix(int32_t fm, int32_t ssg) {
    const int64_t sum = static_cast<int64_t>(fm) + ssg;
    return static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}
