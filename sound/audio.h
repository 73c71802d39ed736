// The sound board as the rest of the machine sees it: the Z80 catch-up, the
// sample ring and the 68000 side of the sound latches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/types.h"

void audio_init(const uint8_t* mrom, size_t mrom_size, const uint8_t* sm1,
                const uint8_t* const* vroms, const size_t* vrom_sizes, int vrom_count);
void audio_select_rom(int system);
void audio_reset();
void audio_catch_up();
int audio_drain(StereoFrame* out, int max);

void sound_command_write(uint8_t value);
uint8_t sound_reply_read();
