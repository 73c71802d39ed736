#include "video/video_regs.h"

#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/machine.h"
#include "video/render.h"
#include "video/vram.h"

VideoRegs video_regs;
uint16_t vram[kVramWords];
uint8_t anim_counter;
int64_t display_timer_due = kNever;

namespace {

constexpr int64_t kLineCycles = 768;

// The reload value 0xFFFFFFFF is the hardware's "off": the counter never
// reaches its terminal count.
void timer_arm_from(int64_t start) {
    if (video_regs.timer_reload == 0xFFFFFFFFu) {
        display_timer_due = kNever;
        return;
    }
    display_timer_due = start + 2 * static_cast<int64_t>(video_regs.timer_reload) + 2;
    cpu_end_slice_at(display_timer_due);
}

uint16_t mode_word() {
    // Truncating division: up to 767 cycles before the frame base still
    // reads as line 0, as the frame loop advances the base one line early.
    int64_t line = (cpu_now() - frame_base_cycle) / kLineCycles;
    int64_t counter = line + 256 < 512 ? line + 256 : line - 8;
    return static_cast<uint16_t>(((static_cast<uint64_t>(counter) << 7) & 0xFFFF) | (anim_counter & 7));
}

}  // namespace

uint16_t video_reg_read(uint32_t address) {
    switch (address & 6) {
    case 4:
        return video_regs.vram_mod;
    case 6:
        return mode_word();
    default:
        return vram[vram_index(video_regs.vram_addr)];
    }
}

void video_reg_write(uint32_t address, uint16_t value) {
    VideoRegs& r = video_regs;
    switch (address & 0xE) {
    case 0:
        r.vram_addr = value;
        break;
    case 2: {
        const uint32_t index = vram_index(r.vram_addr);
        // The renderer keeps what it derives from sprite words between
        // lines; a word written again unchanged, as games upload whole
        // tables every frame, leaves that valid.
        if (vram[index] != value) {
            vram[index] = value;
            if (index & 0x8000) {
                render_sprite_words_changed();
            } else if (index < kSpriteMapWords) {
                render_tile_maps_changed();
            } else {
                render_fix_changed();
            }
        }
        // The increment carries within 15 bits, so a run of writes never
        // crosses between the two areas.
        r.vram_addr = static_cast<uint16_t>(((r.vram_addr + r.vram_mod) & 0x7FFF) | (r.vram_addr & 0x8000));
        break;
    }
    case 4:
        r.vram_mod = value;
        break;
    case 6:
        r.anim_speed = static_cast<uint8_t>(value >> 8);
        r.anim_disable = (value >> 3) & 1;
        r.timer_ctrl = value & 0xF0;
        break;
    case 8:
        r.timer_reload = (static_cast<uint32_t>(value) << 16) | (r.timer_reload & 0xFFFF);
        break;
    case 10:
        r.timer_reload = (r.timer_reload & 0xFFFF0000u) | value;
        if (r.timer_ctrl & kTimerLoadOnWrite) timer_arm_from(cpu_now());
        break;
    case 12:
        // Acknowledge bits run in the opposite order of the level bits.
        if (value & 1) pending_irq &= static_cast<uint8_t>(~4);
        if (value & 2) pending_irq &= static_cast<uint8_t>(~2);
        if (value & 4) pending_irq &= static_cast<uint8_t>(~1);
        cpu_update_irq_line();
        break;
    default:
        break;
    }
}

void video_regs_reset() {
    std::memset(vram, 0, sizeof vram);
    render_vram_changed();
    video_regs = VideoRegs{};
    video_regs.vram_mod = 1;
    anim_counter = 0;
    display_timer_due = kNever;
}

int64_t display_timer_deadline() { return display_timer_due; }

void display_timer_expire() {
    int64_t reached = display_timer_due;
    display_timer_due = kNever;
    if (video_regs.timer_ctrl & kTimerIrqEnable) pending_irq |= 2;
    // Repeats count from the due cycle, so a late expiry does not drift.
    // A stopped timer has no due cycle to count from.
    if ((video_regs.timer_ctrl & kTimerRepeat) && reached != kNever) timer_arm_from(reached);
}

void video_vblank() {
    pending_irq |= 1;
    VideoRegs& r = video_regs;
    if (!r.anim_disable) {
        if (r.anim_countdown) {
            --r.anim_countdown;
        } else {
            r.anim_countdown = r.anim_speed;
            ++anim_counter;
        }
    }
    // Counted from the blank's own cycle, like a repeat from its due cycle:
    // however far the last slice overshot it, the timer keeps its phase.
    if (r.timer_ctrl & kTimerLoadOnVblank) timer_arm_from(frame_base_cycle + kVblankCycle);
}
