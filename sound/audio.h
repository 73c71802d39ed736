// The sound board as the rest of the machine sees it: its life cycle, the
// lazy catch-up of the Z80 with the 68000, the sample ring the frame loop
// drains, and the 68000 side of the two sound latches.
//
// Timing model: the sound side runs behind the 68000 and is brought up to
// the 68000's present cycle only when something needs it (a command write,
// a reply read, a sound-ROM switch, the end of a frame). One Z80 cycle is
// three 68000 cycles; the YM2610 makes one stereo frame every 72 Z80
// cycles (55,555 per second), generated lazily into a ring of 16,384
// frames of which the frame loop takes at most 4,096 per video frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/types.h"

// Stores the ROM images (kept by the caller for the whole run), makes the
// chip, clears both latches and resets the board. Returns 0.
int audio_init(const uint8_t* mrom, size_t mrom_size, const uint8_t* sm1,
               const uint8_t* const* vroms, const size_t* vrom_sizes, int vrom_count);
// 1: the Z80 runs the system sound ROM; 0: the cartridge's M ROM. A change
// first runs the Z80 up to now on the old ROM, then resets the board.
void audio_select_rom(int system);
// Z80, sound RAM, banks, NMI state, register mirror and timers back to
// their reset values, clocks re-based on the 68000's present cycle; the
// latches and the unread frames of the ring survive.
void audio_reset();
// Runs the Z80 until its clock reaches the 68000's present cycle (cpu_now,
// also in the middle of an interpreter slice) / 3.
void audio_catch_up();
// Fills the ring with the chip's output up to the Z80's present time.
void audio_generate();
// Catches up, then moves up to max frames out of the ring (oldest first).
int audio_drain(StereoFrame* out, int max);

// The 68000's byte write of the sound command latch (raises the Z80's NMI
// when it is enabled) and its read of the reply latch.
void sound_command_write(uint8_t value);
uint8_t sound_reply_read();
