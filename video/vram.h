// Video controller state shared by the register block and the line renderer.
//
// The board's video RAM is 64K words behind a word-addressed port. Port
// addresses with bit 15 clear reach the 32K-word lower area directly; with
// bit 15 set only the low 11 bits count, so the upper area (the 2K words of
// sprite shrink, y and x words) repeats through 0x8000-0xFFFF of the port
// address. Words 0x8800-0xFFFF of the array are never reached.
//
// Layout as the renderer reads it (word indices):
//   0x0000-0x5F3F  sprite tile maps, 64 words per sprite (tile, attribute)
//                  for sprites 0-380, 32 slots each
//   0x7000-0x74FF  fix map, word 0x7000 + column * 32 + row
//   0x7500-0x75FF  fix bank words (cartridge banking schemes)
//   0x8000 + j     shrink word: bits 8-11 horizontal shrink, 0-7 zoom
//   0x8200 + j     y word: bits 7-15 y, bit 6 chain, bits 0-5 height
//   0x8400 + j     x word: bits 7-15 x
//
// The renderer keeps what it derives from the words between lines: code
// that stores into vram other than through the port (video_reg_write) must
// then call render_vram_changed (video/render.h).
#pragma once

#include <cstdint>

struct VideoRegs {
    uint16_t vram_addr;       // port word address
    uint8_t anim_speed;       // vertical blanks skipped between animation steps
    uint8_t anim_countdown;   // vertical blanks left before the next step
    uint16_t vram_mod;        // added to vram_addr after each port write
    uint8_t anim_disable;     // non-zero freezes auto-animation
    uint8_t timer_ctrl;       // mode word bits 4-7 as written
    uint32_t timer_reload;    // in units of two cycles, minus one; ~0 = never
};

// timer_ctrl bits
constexpr uint8_t kTimerIrqEnable = 0x10;     // expiry raises level 2
constexpr uint8_t kTimerLoadOnWrite = 0x20;   // low reload write loads the timer
constexpr uint8_t kTimerLoadOnVblank = 0x40;  // each vertical blank loads it
constexpr uint8_t kTimerRepeat = 0x80;        // expiry re-arms from the due cycle

constexpr uint32_t kVramWords = 0x10000;
constexpr uint32_t kSpriteMapWords = 381 * 64;   // the tile maps the renderer reads

extern VideoRegs video_regs;
extern uint16_t vram[kVramWords];
extern uint8_t anim_counter;         // +1 per animation step; low 3 bits used
extern int64_t display_timer_due;    // 68000 cycle; INT64_MAX while stopped

// Array index that a port address reaches.
inline uint32_t vram_index(uint16_t addr) {
    return (addr & 0x8000) ? (0x8000u | (addr & 0x7FFu)) : addr;
}
