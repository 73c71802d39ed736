/*
 * Draws two tile images of 131072 bytes, one for the system and one for the cartridge. Both start
 * zeroed and get glyphs and frame pieces from common(); the cartridge image then gains its tall
 * digits. Each tile is drawn as 64 colour bytes, row by row, and put() packs it into the 32 bytes
 * at tile * 32. Tiles that are not drawn stay zero.
 */
#include "testroms/gen/fixrom.h"

#include <cstring>

#include "testroms/demo/layout.h"
#include "testroms/gen/font.h"
#include "testroms/gen/tiles.h"

namespace {

// The tile number must be below 131072 / 32 = 4096.
void put(std::vector<uint8_t>& rom, int tile, const uint8_t px[64]) {
    fix_encode(px, &rom[tile * 32]);
}

// A glyph at columns 1-5 and rows 0-6, shadow one pixel down and right.
void glyph_tile(char c, bool shaded, uint8_t px[64]) {
    std::memset(px, 0, 64);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            if (font_pixel(c, x, y)) {
                // Ink sits at column x + 1, so its shadow is at x + 2. The furthest shadow pixel
                // is column 6, row 7, still inside the tile.
                int sx = x + 2, sy = y + 1;
                if (px[sy * 8 + sx] == 0) px[sy * 8 + sx] = shaded ? 4 : 2;
            }
    // Ink goes in a second pass so that it overwrites any shadow cast by a neighbouring pixel.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            if (font_pixel(c, x, y)) px[y * 8 + x + 1] = shaded ? static_cast<uint8_t>(y < 2 ? 1 : y < 4 ? 2 : 3) : 1;
}

void frame_tiles(std::vector<uint8_t>& rom) {
    // Double line: colour 1 outside, colour 2 inside, corners rounded.
    for (int piece = 0; piece < 8; ++piece) {
        uint8_t px[64] = {};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Pieces 0-2 are the top row from left to right, 3 and 4 the left and right sides,
                // 5-7 the bottom row.
                bool top = piece <= 2, bottom = piece >= 5;
                bool left = piece == 0 || piece == 3 || piece == 5;
                bool right = piece == 2 || piece == 4 || piece == 7;
                int v = 0;
                // distance from the outer edge of the frame for this piece
                int dy = top ? y - 3 : bottom ? 4 - y : 99;
                // Distance 0 falls on pixel 3 for a left or top edge and on pixel 4 for a right or
                // bottom one; 99 marks an axis without an edge.
                int dx = left ? x - 3 : right ? 4 - x : 99;
                bool corner = (top || bottom) && (left || right);
                if (corner) {
                    if (dx >= 0 && dy >= 0) {
                        // The smaller distance picks the line, so both arms meet at the corner: in
                        // piece 0, x = 3, y = 6 gives 0 and colour 1.
                        int d = dx < dy ? dx : dy;
                        if (d == 0) v = 1;
                        else if (d == 2) v = 2;
                    }
                } else if (top || bottom) {
                    if (dy == 0) v = 1;
                    else if (dy == 2) v = 2;
                } else {
                    if (dx == 0) v = 1;
                    else if (dx == 2) v = 2;
                }
                px[y * 8 + x] = static_cast<uint8_t>(v);
            }
        put(rom, FIX_FRAME + piece, px);
    }
    uint8_t solid[64];
    std::memset(solid, 3, 64);
    put(rom, FIX_SOLID, solid);
}

void common(std::vector<uint8_t>& rom, bool shaded) {
    for (int c = 0x21; c < 0x7F; ++c) {
        uint8_t px[64];
        glyph_tile(static_cast<char>(c), shaded, px);
        put(rom, c, px);
    }
    frame_tiles(rom);
}

}  // namespace

std::vector<uint8_t> fixrom_system() {
    std::vector<uint8_t> rom(131072, 0);
    common(rom, false);
    return rom;
}

std::vector<uint8_t> fixrom_cartridge() {
    std::vector<uint8_t> rom(131072, 0);
    common(rom, true);
    // Tall digits: each glyph row doubled, two tiles one above the other.
    for (int d = 0; d < 10; ++d)
        for (int half = 0; half < 2; ++half) {
            uint8_t px[64] = {};
            for (int y = 0; y < 8; ++y) {
                // The upper tile covers glyph rows 0-3 and the lower one 4-7; for example, half 1
                // with y = 3 reads row 11 / 2 = 5. The shadow is offset by one glyph row, so it
                // falls two pixels down.
                int gy = (half * 8 + y) / 2 - 0;  // 0..7, glyph rows 0..6 plus shadow row
                for (int x = 0; x < 5; ++x) {
                    if (gy < 7 && font_pixel(static_cast<char>('0' + d), x, gy))
                        px[y * 8 + x + 1] = static_cast<uint8_t>(gy < 2 ? 1 : gy < 4 ? 2 : 3);
                    else if (gy >= 1 && gy - 1 < 7 && x >= 1 && font_pixel(static_cast<char>('0' + d), x - 1, gy - 1))
                        px[y * 8 + x + 1] = 4;
                }
            }
            put(rom, FIX_BIGDIGIT + 2 * d + half, px);
        }
    return rom;
}

void fixrom_tile(const std::vector<uint8_t>& rom, int tile, uint8_t px[64]) {
    fix_decode(&rom[static_cast<size_t>(tile) * 32], px);
}
