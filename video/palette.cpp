/*
 * Stores each palette write twice in the selected bank, as the raw word that reads return and as
 * its converted colour.
 */
#include "video/palette.h"

uint16_t palette_ram[2][kPaletteEntries];
uint32_t palette_argb[2][kPaletteEntries];
uint32_t palette_bank;

uint32_t palette_to_argb(uint16_t colour) {
    uint32_t dark_clear = (colour & 0x8000) ? 0 : 1;
    auto level = [&](uint32_t nibble, uint32_t low_bit) {
        uint32_t v = nibble << 2 | low_bit << 1 | dark_clear;
        // Scales 0-63 to 0-255, rounding down: nibble 15 with its low bit set gives 63 and so 255,
        // or 62 and so 250 when the dark bit is set.
        return v * 255 / 63;
    };
    uint32_t r = level((colour >> 8) & 0xF, (colour >> 14) & 1);
    uint32_t g = level((colour >> 4) & 0xF, (colour >> 13) & 1);
    uint32_t b = level(colour & 0xF, (colour >> 12) & 1);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

uint16_t palette_read(uint32_t address) { return palette_ram[palette_bank][(address >> 1) & 0xFFF]; }

void palette_write(uint32_t address, uint16_t value) {
    uint32_t i = (address >> 1) & 0xFFF;
    palette_ram[palette_bank][i] = value;
    palette_argb[palette_bank][i] = palette_to_argb(value);
}

void palette_select_bank(uint32_t value) { palette_bank = value & 1; }
