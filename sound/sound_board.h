// The Neo Geo sound board inside: the Z80's view of it and the clocks that
// tie it to the 68000. This is the sound side's own header (and the tests');
// the rest of the machine uses sound/audio.h.
//
// Z80 memory map: 0000-7FFF fixed ROM; four banked ROM windows, F000-F7FF
// (2 KB steps), E000-EFFF (4 KB), C000-DFFF (8 KB) and 8000-BFFF (16 KB),
// switched by an IN from ports 8-11 whose high address byte (A for
// IN A,(n), B for the (C) forms) is the bank number; 2 KB of work RAM at
// F800-FFFF. The ROM is the system sound ROM (always 128 KB) or the
// cartridge's M ROM; bank offsets keep 18 bits and wrap modulo the ROM size.
//
// Ports (low nibble decoded only): 0 the command latch (reading it
// acknowledges the command), 4-7 the YM2610, 8 NMI enable (OUT to 0x08) or
// disable (OUT to 0x18), 12 the reply latch. The NMI fires on the rising
// edge of "enabled and a command is pending", so a second command written
// before the Z80 has read the first raises no second NMI.
//
// YM2610 timers: kept here in a register mirror, exact in Z80 cycles, since
// the chip model's own timers never run. Timer A ticks every 72 Z80 cycles,
// timer B every 1,152; their flags drive the Z80's maskable interrupt as a
// level. Status reads (port 4) come from the mirror, not the chip; only the
// ADPCM end flags (port 6) are the chip's.
//
// Left out: the chip's busy flag (never set), the Z80's wait states, and any
// side effect of reading a port without a function (they read 0).
#pragma once

#include <cstdint>

#include "runtime/types.h"
#include "sound/z80/z80.h"

// ---- the board (Z80 memory, ports, latches, NMI)

extern z80_state sound_z80;

extern const uint8_t* m_rom;
extern uint64_t m_rom_size;
extern const uint8_t* sm1_rom;  // always addressed as 0x20000 bytes
extern int sound_bios;          // 1 system sound ROM, 0 cartridge M ROM

extern uint8_t sound_ram[2048];
// Base offsets of the windows F000-F7FF, E000-EFFF, C000-DFFF, 8000-BFFF.
extern uint32_t sound_banks[4];
extern const uint32_t sound_bank_sizes[4];

extern uint8_t sound_command;  // 68000 -> Z80
extern uint8_t sound_reply;    // Z80 -> 68000
extern int command_pending;    // from a command write until the Z80 reads port 0
extern int nmi_enable;
extern int nmi_line;           // the last NMI level; an NMI is raised on its rise

extern int audio_trace;        // NG_AUDIO_TRACE was set at start-up
extern int audio_trace_count;  // "[audio] cmd" lines so far

// The Z80 core's callbacks.
uint8_t z80_mem_read(void* context, uint16_t address);
void z80_mem_write(void* context, uint16_t address, uint8_t value);
uint8_t z80_port_read(z80_state* z80, uint8_t port);
void z80_port_write(z80_state* z80, uint8_t port, uint8_t value);

void sound_nmi_update();
// Offers the Z80 the memory its reads see as pages (sound_z80.mem_pages):
// after a reset of the core, a bank switch or a change of ROM.
void sound_pages_update();
// The reset part of the board: RAM cleared, banks at their reset offsets
// (and the pages with them), NMI state cleared; the latches are left alone.
void sound_board_reset();

// ---- clocks, the YM2610 register mirror and its timers

constexpr int64_t kSoundNever = INT64_MAX;
constexpr int64_t kZ80CyclesPerSample = 72;

extern int64_t z80_time;           // Z80 clock in T-states
extern int64_t samples_generated;  // output frames made so far (up to z80_time / 72)

struct YmMirror {
    uint8_t addr_latch[2];     // [0] port 4 (side A), [1] port 6 (side B)
    uint8_t regs[2][256];      // last value written to each register of each side
    uint8_t mode;              // last side-A 0x27: load A/B, enable flag A/B, reset flag A/B
    uint8_t status;            // bit 0 timer A overflowed, bit 1 timer B
};

extern YmMirror ym_mirror;
extern int64_t ym_timer_a_due;  // Z80 cycle of the next overflow; kSoundNever = stopped
extern int64_t ym_timer_b_due;

// Periods in Z80 cycles, from the registers as they stand now.
int64_t ym_timer_a_period();
int64_t ym_timer_b_period();

void ym_timers_fire_slow(int64_t t);
// Sets the flags of every overflow due at or before t and moves the due
// times past it, period by period.
inline void ym_timers_fire(int64_t t) {
    if (t >= ym_timer_a_due || t >= ym_timer_b_due) ym_timers_fire_slow(t);
}
// Fires the timers at the present Z80 time without running the Z80 (inside
// a port access: the time at which that instruction started).
void ym_timers_update();
void ym_timers_reset();

// Z80 accesses to ports 4-7 (port is 4, 5, 6 or 7).
uint8_t ym_port_read(int port);
void ym_port_write(int port, uint8_t value);

// HALT cycles with nothing due to end them run in one go during a catch-up
// (on by default). Off, the Z80 is stepped cycle by cycle, the reference
// the skip must match state for state.
void audio_set_halt_skip(bool on);
// Between the events that can change what the Z80 sees (a timer overflow,
// a port access, the end of the catch-up) it runs in z80_run, many
// instructions a call (on by default); instructions that reach a port are
// stepped. Off, every instruction is a z80_step, the reference the runs
// must match.
void audio_set_z80_runs(bool on);

// ---- the sample ring

constexpr uint64_t kSampleRingFrames = 16384;

struct SampleRing {
    StereoFrame frames[kSampleRingFrames];
    uint64_t read_index;  // oldest unread frame, 0-16,383
    uint64_t fill_count;  // unread frames, 0-16,384
};

extern SampleRing sample_ring;

// Moves up to max frames out of the ring, oldest first; returns how many.
uint64_t sample_ring_take(StereoFrame* out, uint64_t max);
