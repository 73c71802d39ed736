// The YM2610 as the Z80 reaches it through ports 4-7: a mirror of every
// register written, the two timers run exactly in Z80 cycles from it, and
// the hand-over of each write to the chip once the chip has been brought up
// to the moment of the write.
#include <cstring>

#include "sound/audio.h"
#include "sound/neogeo_ym.h"
#include "sound/sound_board.h"

YmMirror ym_mirror;
int64_t ym_timer_a_due = kSoundNever;
int64_t ym_timer_b_due = kSoundNever;

int64_t ym_timer_a_period() {
    const int64_t ta = (ym_mirror.regs[0][0x24] << 2) | (ym_mirror.regs[0][0x25] & 3);
    return (1024 - ta) * 72;
}

int64_t ym_timer_b_period() {
    return (256 - static_cast<int64_t>(ym_mirror.regs[0][0x26])) * 1152;
}

void ym_timers_fire_slow(int64_t t) {
    if (t >= ym_timer_a_due) {
        do {
            if (ym_mirror.mode & 0x04) ym_mirror.status |= 1;
            ym_timer_a_due += ym_timer_a_period();
        } while (ym_timer_a_due <= t);
    }
    if (t >= ym_timer_b_due) {
        do {
            if (ym_mirror.mode & 0x08) ym_mirror.status |= 2;
            ym_timer_b_due += ym_timer_b_period();
        } while (ym_timer_b_due <= t);
    }
}

void ym_timers_update() {
    ym_timers_fire(z80_time);
}

void ym_timers_reset() {
    std::memset(&ym_mirror, 0, sizeof ym_mirror);
    ym_timer_a_due = kSoundNever;
    ym_timer_b_due = kSoundNever;
}

uint8_t ym_port_read(int port) {
    ym_timers_update();
    switch (port & 3) {
    case 0:
        return ym_mirror.status;
    case 1:
        return ym_mirror.regs[0][ym_mirror.addr_latch[0]];
    case 2:
        audio_generate();  // the ADPCM end flags as of now
        return ym_read(2);
    default:
        return 0;
    }
}

namespace {

// Register 0x27: only a load bit going from 0 to 1 restarts its timer.
void timer_control(uint8_t v) {
    const uint8_t old = ym_mirror.mode;
    if ((v & 1) && !(old & 1)) ym_timer_a_due = z80_time + ym_timer_a_period();
    if ((v & 2) && !(old & 2)) ym_timer_b_due = z80_time + ym_timer_b_period();
    if (!(v & 1)) ym_timer_a_due = kSoundNever;
    if (!(v & 2)) ym_timer_b_due = kSoundNever;
    if (v & 0x10) ym_mirror.status &= static_cast<uint8_t>(~1);
    if (v & 0x20) ym_mirror.status &= static_cast<uint8_t>(~2);
    ym_mirror.mode = v;
}

}  // namespace

void ym_port_write(int port, uint8_t value) {
    ym_timers_update();
    const int side = (port & 2) ? 1 : 0;
    if (!(port & 1)) {
        ym_mirror.addr_latch[side] = value;
    } else {
        const uint8_t reg = ym_mirror.addr_latch[side];
        ym_mirror.regs[side][reg] = value;
        if (side == 0 && reg == 0x27) timer_control(value);
    }
    audio_generate();  // every frame before the write uses the old state
    ym_write(port & 3, value);
}
