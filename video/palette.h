// Palette RAM: two banks of 4,096 colour words (256 palettes of 16), and a
// shadow copy of every entry already converted to 0xAARRGGBB so that the
// renderer draws a pixel with one table load.
//
// Colour word: bit 15 dark, bits 14/13/12 the red/green/blue low bits,
// bits 8-11 red, 4-7 green, 0-3 blue. Each component is a 6-bit level
// (n << 2 | low << 1 | !dark) scaled to 8 bits; alpha is always 0xFF.
// Entry 4095 of the current bank is the backdrop.
//
// Also declared here, because the frame loop sets them up together with the
// palette: start-up decoding of the tile sets (see video/tiles.h), the fix
// source selection and shut-down.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPaletteEntries = 4096;

extern uint16_t palette_ram[2][kPaletteEntries];
extern uint32_t palette_argb[2][kPaletteEntries];
extern uint32_t palette_bank;   // 0 or 1; guest accesses and the renderer use it

// Word accesses of 0x400000-0x7FFFFF; one bank's 8 KB repeats throughout.
uint16_t palette_read(uint32_t address);
void palette_write(uint32_t address, uint16_t value);
void palette_select_bank(uint32_t value);
uint32_t palette_to_argb(uint16_t colour);

// Decodes the sprite tiles (C ROM), cartridge fix tiles (S ROM) and system
// fix tiles (first 128 KB of sfix), copies the 64 KB zoom table and resets
// the converted palette to the colour of word 0. The caller may release all
// four images afterwards. Returns 0, or -1 when a tile buffer could not be
// allocated; the renderer then leaves that layer undrawn.
int video_init(const uint8_t* crom, size_t crom_size, const uint8_t* srom, size_t srom_size,
               const uint8_t* sfix, const uint8_t* zoom_rom, uint32_t fix_bank_type);
// 1: the fix layer comes from the system fix ROM; 0: from the cartridge's.
void video_select_fix(uint32_t value);
void video_free();
