// The sound side's life cycle and its clock: reset, the switch between the
// system sound ROM and the cartridge's, the Z80's catch-up with the 68000
// and the frame loop's drain of the sample ring.
#include "sound/audio.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/exec.h"
#include "sound/neogeo_ym.h"
#include "sound/sound_board.h"

int64_t z80_time;

namespace {

constexpr int64_t kCyclesPerFrame = 202752;
// One catch-up never skips more HALT cycles, or runs more T-states, than
// this at once, so the T-state arithmetic stays far from 32 bits whatever
// the gap.
constexpr int64_t kMaxHaltSkip = int64_t{1} << 24;
int64_t audio_trace_frame = -1;
bool halt_skip = true;
bool z80_runs = true;

// While the Z80 sits in HALT with nothing to wake it, only a timer
// overflow (which may raise the interrupt) or the end of the catch-up can
// change what happens next: a command's NMI comes from the 68000, which
// waits for the catch-up to end before it writes the latch. So the halt
// cycles up to the earlier of the two may run in one go: their number.
uint32_t halt_cycles_to(int64_t target) {
    int64_t limit = target;
    if (ym_timer_a_due < limit) limit = ym_timer_a_due;
    if (ym_timer_b_due < limit) limit = ym_timer_b_due;
    // Step by step, the first cycle that reaches the limit is the last one
    // taken before anything is looked at again.
    int64_t cycles_needed = (limit - z80_time + Z80_HALT_TSTATES - 1) / Z80_HALT_TSTATES;
    if (cycles_needed < 1) cycles_needed = 1;
    if (cycles_needed > kMaxHaltSkip) cycles_needed = kMaxHaltSkip;
    return static_cast<uint32_t>(cycles_needed);
}

// T-states the Z80 may run before anything it does can depend on the
// board: up to the first timer overflow or the end of the catch-up,
// whichever comes first (the run stops at the first instruction boundary
// at or past it, where stepping would look at the timers again).
uint32_t run_budget(int64_t target) {
    int64_t limit = target;
    if (ym_timer_a_due < limit) limit = ym_timer_a_due;
    if (ym_timer_b_due < limit) limit = ym_timer_b_due;
    int64_t budget = limit - z80_time;
    if (budget < 1) budget = 1;
    if (budget > kMaxHaltSkip) budget = kMaxHaltSkip;
    return static_cast<uint32_t>(budget);
}

void install_callbacks() {
    sound_z80.mem_read = z80_mem_read;
    sound_z80.mem_write = z80_mem_write;
    sound_z80.io_read = z80_port_read;
    sound_z80.io_write = z80_port_write;
    sound_z80.context = nullptr;
}

}  // namespace

int audio_init(const uint8_t* mrom, size_t mrom_size, const uint8_t* sm1,
               const uint8_t* const* vroms, const size_t* vrom_sizes, int vrom_count) {
    audio_trace = std::getenv("NG_AUDIO_TRACE") != nullptr;
    ym_init(vroms, vrom_sizes, vrom_count);
    m_rom = mrom;
    m_rom_size = mrom_size;
    sm1_rom = sm1;
    sound_command = 0;
    sound_reply = 0;
    audio_reset();
    return 0;
}

void audio_reset() {
    z80_reset(&sound_z80);
    install_callbacks();
    sound_board_reset();
    ym_timers_reset();
    sound_z80.tstates = 0;
    z80_time = cpu_now() / 3;
    ym_reset();
    // Generation restarts from the present instead of making up the past.
    samples_generated = z80_time / kZ80CyclesPerSample;
}

void audio_select_rom(int system) {
    const int bios = system ? 1 : 0;
    if (bios == sound_bios) return;
    // Everything before the switch runs on the old ROM, and the chip's
    // output up to the switch is made before the reset re-bases the clock
    // (otherwise the frames since the last register write would be lost).
    audio_catch_up();
    audio_generate();
    if (audio_trace) {
        std::fprintf(stderr, "[audio] select %s frame %lld\n", bios ? "BIOS" : "cart",
                     static_cast<long long>(cpu_now() / kCyclesPerFrame));
    }
    sound_bios = bios;
    audio_reset();
}

void audio_catch_up() {
    const int64_t target = cpu_now() / 3;
    if (z80_time >= target) return;
    z80_state& z = sound_z80;
    do {
        // The timer flags drive the interrupt as a level, re-driven before
        // every instruction because the core drops it on acceptance.
        z.int_line = (ym_mirror.status & 3) != 0;
        const uint32_t before = static_cast<uint32_t>(z.tstates);
        // The core refuses a halt skip or a run (0) when the state does not
        // allow it; the instruction is then stepped.
        if (z.halted) {
            if (!(halt_skip && z80_run_halted(&z, halt_cycles_to(target)))) z80_step(&z);
        } else if (!(z80_runs && z80_run(&z, run_budget(target)))) {
            z80_step(&z);
        }
        z80_time += static_cast<uint32_t>(static_cast<uint32_t>(z.tstates) - before);
        ym_timers_fire(z80_time);
    } while (z80_time < target);
}

void audio_set_halt_skip(bool on) { halt_skip = on; }

void audio_set_z80_runs(bool on) { z80_runs = on; }

int audio_drain(StereoFrame* out, int max) {
    audio_catch_up();
    audio_generate();
    if (audio_trace) {
        const int64_t f = cpu_now() / kCyclesPerFrame;
        if (f != audio_trace_frame && f % 60 == 0) {
            audio_trace_frame = f;
            std::fprintf(stderr,
                         "[audio] f=%lld pc=%04X bios=%d banks=%05X/%05X/%05X/%05X cmd=%02X rpy=%02X ring=%zu n=%lld\n",
                         static_cast<long long>(f), sound_z80.pc, sound_bios, sound_banks[0], sound_banks[1],
                         sound_banks[2], sound_banks[3], sound_command, sound_reply,
                         static_cast<size_t>(sample_ring.fill_count), static_cast<long long>(samples_generated));
        }
    }
    if (max <= 0) return 0;
    return static_cast<int>(sample_ring_take(out, static_cast<uint64_t>(max)));
}
