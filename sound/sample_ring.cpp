// The ring between the chip and the frame loop: the chip's output is made
// lazily, in contiguous runs, up to the Z80's present time; the frame loop
// takes it out once a frame. When nobody drains it, the oldest frames go.
#include "sound/audio.h"
#include "sound/neogeo_ym.h"
#include "sound/sound_board.h"

SampleRing sample_ring;
int64_t samples_generated;

void audio_generate() {
    const int64_t target = z80_time / kZ80CyclesPerSample;
    SampleRing& ring = sample_ring;
    while (samples_generated < target) {
        const uint64_t start = (ring.read_index + ring.fill_count) & (kSampleRingFrames - 1);
        uint64_t n = static_cast<uint64_t>(target - samples_generated);
        if (n > kSampleRingFrames - start) n = kSampleRingFrames - start;  // never across the end
        ym_generate(&ring.frames[start], n);
        samples_generated += static_cast<int64_t>(n);
        ring.fill_count += n;
        if (ring.fill_count > kSampleRingFrames) {
            ring.read_index = (ring.read_index + ring.fill_count) & (kSampleRingFrames - 1);
            ring.fill_count = kSampleRingFrames;
        }
    }
}

uint64_t sample_ring_take(StereoFrame* out, uint64_t max) {
    SampleRing& ring = sample_ring;
    const uint64_t n = ring.fill_count < max ? ring.fill_count : max;
    for (uint64_t i = 0; i < n; ++i) out[i] = ring.frames[(ring.read_index + i) & (kSampleRingFrames - 1)];
    ring.read_index = (ring.read_index + n) & (kSampleRingFrames - 1);
    ring.fill_count -= n;
    return n;
}
