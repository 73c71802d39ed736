/*
 * Fills a row with the backdrop colour, then lets the sprite pass and the fix pass overwrite it in
 * that order, so the last write to a column is what shows. Both passes take the raster line
 * reduced to 0-511 and the colours of the current palette bank. They read video RAM and tiles
 * through globals and change only the row.
 */
#include "video/render_reference.h"

#include <cstddef>

#include "video/palette.h"
#include "video/render.h"
#include "video/tiles.h"
#include "video/vram.h"

namespace {

constexpr uint32_t kWidth = 320;

void reference_sprites(uint32_t line, uint32_t* row, const uint32_t* colours) {
    if (!sprite_tiles) return;
    uint32_t cur_x = 0, cur_y = 0, height = 0, zoom = 0, prev_shrink = 0;
    int found = 0;
    for (uint32_t j = 0; j < 381; ++j) {
        const uint32_t shrink_word = vram[0x8000 + j];
        const uint32_t y_word = vram[0x8200 + j];
        const uint32_t shrink = (shrink_word >> 8) & 0xF;
        if (y_word & 0x40) {
            cur_x = (cur_x + prev_shrink + 1) & 0x1FF;
        } else {
            zoom = shrink_word & 0xFF;
            cur_x = vram[0x8400 + j] >> 7;
            // Ranges from 1 to 512: a y field of 0 gives 512, which the test below handles as a
            // wrapped sprite, so line <= bottom alone decides.
            cur_y = 0x200 - (y_word >> 7);
            height = y_word & 0x3F;
        }
        // Saved before the skips, since an off-screen entry still places its successor: one at 490
        // with shrink 15 puts the next at 506, which wraps in.
        prev_shrink = shrink;
        if (height == 0) continue;

        const uint32_t h = (height < 32 ? height : 32) * 16;
        const uint32_t bottom = (cur_y + h - 1) & 0x1FF;
        const bool on_line = bottom < cur_y ? (line >= cur_y || line <= bottom) : (cur_y <= line && line <= bottom);
        if (!on_line) continue;
        if (++found == 97) break;
        if (cur_x >= 320 && cur_x <= 496) continue;

        const uint32_t s = (line - cur_y) & 0x1FF;
        bool lower = (s >> 8) & 1;
        uint32_t u = s & 0xFF;
        if (lower) u = 255 - u;
        // Taller sprites repeat every 2 * (zoom + 1) lines, the second half mirrored: with zoom
        // 99, u = 150 becomes 49 and the half flips.
        if (height > 32) {
            u %= 2 * zoom + 2;
            if (u > zoom) {
                u = 2 * zoom + 1 - u;
                lower = !lower;
            }
        }
        const uint32_t b = zoom_table[zoom * 256 + u];
        uint32_t slot = b >> 4;
        uint32_t tile_row = b & 0xF;
        // The lower half mirrors both slot and row: b = 0x23 gives slot 2, row 3 above, but slot
        // 29, row 12 here.
        if (lower) {
            slot = 31 - slot;
            tile_row = 15 - tile_row;
        }

        const uint32_t map_word = vram[j * 64 + slot * 2];
        const uint32_t attr = vram[j * 64 + slot * 2 + 1];
        uint32_t tile = map_word | (attr & 0xF0) << 12;
        if (attr & 8) {
            tile = (tile & ~7u) | (anim_counter & 7u);
        } else if (attr & 4) {
            tile = (tile & ~3u) | (anim_counter & 3u);
        }
        if (attr & 2) tile_row = 15 - tile_row;
        tile &= sprite_tile_mask;
        const uint32_t palette = attr >> 8;

        const uint8_t* pixels = sprite_tiles + static_cast<size_t>(tile) * kSpriteTileBytes + tile_row * 16;
        uint32_t x = cur_x;
        for (uint32_t k = 0; k < 16; ++k) {
            if (!shrink_table[shrink][k]) continue;
            const uint32_t pixel = pixels[(attr & 1) ? 15 - k : k];
            if (pixel != 0 && x < kWidth) row[x] = colours[palette * 16 + pixel];
            // Advances for transparent pixels too, but not for those the shrink skips.
            x = (x + 1) & 0x1FF;
        }
    }
}

void reference_fix(uint32_t line, uint32_t* row, const uint32_t* colours) {
    const uint32_t tile_row = (line >> 3) & 31;
    const uint32_t pixel_row = line & 7;
    const uint8_t* tiles = fix_source == 1 ? sysfix_tiles : fix_tiles;
    const uint64_t limit = fix_source == 1 ? kSysFixTiles : fix_tile_count;
    if (!tiles) return;
    const bool banked = fix_banking == 1 && fix_source == 0;

    // Longer than 32 because a marker found at n = 31 adds two entries, the second at index 32.
    uint8_t list[34] = {};
    if (banked && fix_bank_type == 1) {
        int n = 0;
        uint32_t k = 0, bank = 0;
        while (n < 32) {
            if (vram[0x7500 + k] == 0x0200 && (vram[0x7580 + k] >> 8) == 0xFF) {
                bank = vram[0x7580 + k] & 3;
                list[n++] = static_cast<uint8_t>(bank);
            }
            list[n++] = static_cast<uint8_t>(bank);
            k += 2;
        }
    }

    for (uint32_t c = 0; c < 40; ++c) {
        const uint32_t entry = vram[0x7000 + c * 32 + tile_row];
        uint32_t tile = entry & 0xFFF;
        const uint32_t palette = entry >> 12;
        if (banked && fix_bank_type == 1) {
            // Tile row 2 reads list[0]; rows 0 and 1 wrap to 30 and 31. Banks are stored inverted,
            // so 0 adds 0x3000.
            tile += (list[(tile_row - 2) & 31] ^ 3u) << 12;
        } else if (banked && fix_bank_type == 2) {
            // Each word serves six columns, two bits each from bit 11 down: column 8 uses the
            // second group, shift 6.
            const uint32_t w = vram[0x7500 + (c / 6) * 32 + ((tile_row - 1) & 31)];
            tile += (((w >> (10 - 2 * (c % 6))) & 3) ^ 3) << 12;
        }
        if (tile >= limit) continue;
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t pixel = tiles[static_cast<size_t>(tile) * kFixTileBytes + pixel_row * 8 + k];
            if (pixel != 0) row[c * 8 + k] = colours[palette * 16 + pixel];
        }
    }
}

}  // namespace

void render_reference_raster(int line, uint32_t* row) {
    const uint32_t* colours = palette_argb[palette_bank];
    for (uint32_t x = 0; x < kWidth; ++x) row[x] = colours[kPaletteEntries - 1];
    // Line -1 becomes 511; the sprite pass's wrap test relies on this range.
    const uint32_t raster = static_cast<uint32_t>(line) & 0x1FF;
    reference_sprites(raster, row, colours);
    reference_fix(raster, row, colours);
}
