// The glyphs of our ROM set's two fix fonts and the big title letters: a
// 5 x 7 grid per character, drawn by hand in font.cpp.
#pragma once

#include <cstdint>

// Row y (0-6) of character c in bits 4..0, bit 4 the leftmost column.
// Lower case maps to the capitals. False for characters without a glyph.
bool font_glyph(char c, uint8_t rows[7]);
// One cell of the grid; false outside it or for unknown characters.
bool font_pixel(char c, int x, int y);
