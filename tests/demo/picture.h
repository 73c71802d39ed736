// Reading the demo's screenshots and the rules the tests apply to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> px;   // 0xRRGGBB
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Decodes a PNG with libpng; false when it cannot be read.
bool picture_load(const std::string& path, Picture& out);

// The colour a palette word shows on screen (alpha dropped).
uint32_t screen_colour(uint16_t word);
// The screen colours of entries `from` to `to` (both included) of a palette.
std::vector<uint32_t> screen_colours(const std::vector<uint16_t>& words, int from, int to);

// Reads the fix-layer text of `count` cells from column `col` of map row
// `row`: a cell matches a character when every pixel of its glyph (drawn
// at columns 1-5, rows 0-6 of the cell) is in an `ink` colour and at most
// four other pixels of the cell are; the closest such character wins.
// Unmatched cells read as '?', cells without ink as ' '.
std::string picture_read_text(const Picture& p, int col, int row, int count, const std::vector<uint32_t>& ink);
