// Video controller registers (0x3C0000-0x3DFFFF): VRAM port, mode word with
// the raster line counter, display timer, vertical blank, interrupt
// acknowledge.
#pragma once

#include <cstdint>

uint16_t video_reg_read(uint32_t address);
void video_reg_write(uint32_t address, uint16_t value);
void video_regs_reset();
// Due cycle of the display timer; INT64_MAX while stopped.
int64_t display_timer_deadline();
void display_timer_expire();
void video_vblank();
