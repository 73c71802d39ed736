// Video controller registers as the 68000 sees them: eight words at
// 0x3C0000-0x3C000F, mirrored every 16 bytes through 0x3DFFFF.
//
//   +0 VRAM address   +2 VRAM data port   +4 VRAM modulo   +6 mode word
//   +8 timer reload high   +A timer reload low   +C interrupt acknowledge
//
// Timing model: the raster counter in the mode word is computed from the
// 68000 clock (768 cycles per line, 264 lines, counted from
// frame_base_cycle) at the moment of the read (cpu_now, so also in the
// middle of an interpreter slice). The display timer is an absolute due
// cycle that run-until turns into a slice limit; it counts (reload + 1)
// units of two cycles from the moment of a reload-register write, from the
// due cycle of a repeat, or from the vertical blank's own cycle (frame base
// + 240 lines + 574), never from where a slice happened to stop. The
// vertical blank is a single event the frame loop raises once per frame. Interrupt bits in pending_irq are
// level-held until the guest acknowledges them.
//
// Left out: the real counter's sub-line pixel timing and any VRAM access
// contention; every access completes at once.
#pragma once

#include <cstdint>

uint16_t video_reg_read(uint32_t address);
// Byte writes arrive from the bus with the byte in both halves.
void video_reg_write(uint32_t address, uint16_t value);
void video_regs_reset();
// Due cycle of the display timer; INT64_MAX while stopped.
int64_t display_timer_deadline();
void display_timer_expire();
void video_vblank();
