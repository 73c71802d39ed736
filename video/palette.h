// Palette RAM (two banks of 4,096 colour words) and the pre-decoded tiles.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t palette_read(uint32_t address);
void palette_write(uint32_t address, uint16_t value);
void palette_select_bank(uint32_t value);
uint32_t palette_to_argb(uint16_t colour);

void video_init(const uint8_t* crom, size_t crom_size, const uint8_t* srom, size_t srom_size,
                const uint8_t* sfix, const uint8_t* zoom_rom, uint32_t fix_bank_type);
void video_select_fix(uint32_t value);
void video_free();
