// The YM2610's SSG: an AY-3-8910-compatible block with three square-wave
// tone channels, a 17-bit noise LFSR, the tone/noise mixer, one envelope
// generator with the sixteen shapes and the 32-step logarithmic DAC. The I/O
// ports of the AY design are absent.
//
// Timing: the generators step at the internal tick of master/32 (250 kHz at
// 8 MHz), 4.5 ticks per FM sample. ssg_sample delivers one FM sample's worth:
// nine ticks per two samples, the middle tick shared half and half, averaged
// (or, when point_sample is set, the level at the sample's last tick).
//
// Only the generators that can be heard are stepped event by event: a tone
// whose channel has it disabled in the mixer or sits at fixed level 0, the
// noise when no channel that takes it has a level, the envelope when no
// channel follows it. Those cannot change the output, so they are advanced
// arithmetically, as many ticks at once, at the next register write; a later
// enable finds each counter, tone output, LFSR and envelope step where
// tick-by-tick stepping would have left them. ssg_sample_reference is that
// tick-by-tick stepping of every generator, kept as the reference the
// event-driven path must match sample for sample.
//
// The output is mono and unipolar, 0..32764 (2/3 of the sum of the three
// channel levels); the board mixes it with the FM stream outside the chip.
#pragma once

#include <cstdint>

namespace ymfm {

struct YmSsg {
    uint8_t regs[16];
    uint32_t tone_count[3];
    uint32_t tone_out[3];
    uint32_t noise_count;
    uint32_t lfsr;
    uint32_t env_count;
    uint32_t env_t;          // envelope steps since the last shape write, 0..63 (32 = frozen)
    uint32_t half;           // 1 when the shared middle tick's second half is due
    uint32_t carry;          // level of that shared tick
    uint32_t level;          // summed channel levels at the present tick
    // Decoded registers.
    uint32_t tone_period[3]; // 1..4095
    uint32_t noise_period;   // ticks per LFSR shift, 2..62
    uint32_t env_period;     // 1..65535
    uint32_t tone_dis[3], noise_dis[3];
    uint32_t amp_idx[3];     // fixed level index, or 32 = follow the envelope
    // Generators that can be heard: bits 0-2 tones A-C, 3 noise, 4 envelope.
    // Their counters are brought up to date only at their events: pending
    // ticks have passed since, and the next event is to_event ticks away
    // (~0 when none is live). The others have not moved for idle_ticks ticks.
    uint32_t live;
    uint32_t to_event;
    uint64_t pending;
    uint64_t idle_ticks;
};

void ssg_reset(YmSsg& ssg);
void ssg_write(YmSsg& ssg, uint8_t addr, uint8_t data);
int32_t ssg_sample(YmSsg& ssg, bool point_sample);
// n samples at once into out.
void ssg_block(YmSsg& ssg, int32_t* out, uint32_t n, bool point_sample);
// The same sample with every generator stepped on every tick.
int32_t ssg_sample_reference(YmSsg& ssg, bool point_sample);

}  // namespace ymfm
