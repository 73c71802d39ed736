#include "video/render.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

#include "video/line_blend.h"
#include "video/painters.h"
#include "video/palette.h"
#include "video/tiles.h"
#include "video/vram.h"

const uint8_t shrink_table[16][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0},
    {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0},
    {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1},
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1},
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

namespace {

constexpr int kWidth = 320;
constexpr int kBlockColumns = 16;   // columns per bit of a layer's drawn mask
constexpr uint32_t kFixMap = 0x7000;
constexpr uint32_t kFixBankWords = 0x7500;

// For each of the 256 lines of the fix map (raster lines 256-511 repeat
// them), the columns whose tile row has a pixel there; a line's columns
// hold while its generation is `current`, which every change to the fix
// state moves on.
struct FixKept {
    uint64_t current = 1;
    uint64_t generation[256] = {};
    uint64_t columns[256];   // bit c for column c
};
FixKept fix_kept;

struct NarrowBlend {
    static void eight(uint16_t* dst, const uint8_t* pixels, const uint16_t* base) {
        const __m128i pix = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels));
        line_blend8(dst, _mm_unpacklo_epi8(pix, _mm_setzero_si128()), _mm_load_si128(reinterpret_cast<const __m128i*>(base)));
    }
};

}  // namespace

#include "video/fix_columns.h"

uint32_t render_fix_line(int line, uint16_t* indices) {
    const uint32_t tile_row = (static_cast<uint32_t>(line) >> 3) & 31;
    const uint32_t pixel_row = static_cast<uint32_t>(line) & 7;
    const bool system = fix_source == 1;
    const uint8_t* tiles = system ? sysfix_tiles : fix_tiles;
    const uint64_t limit = system ? kSysFixTiles : fix_tile_count;
    if (!tiles) return 0;
    const bool banked = fix_banking == 1 && fix_source == 0;
    const uint32_t scheme = banked ? fix_bank_type : 0;

    // Scheme 1: marker pairs in the bank area switch the bank for the rows
    // from there on; every pass contributes two rows.
    uint32_t row_bank_add = 0;
    if (scheme == 1) {
        std::array<uint8_t, 34> list;
        int n = 0;
        uint32_t bank_value = 0;
        for (uint32_t k = 0; n < 32; k += 2) {
            const uint16_t marker = vram[kFixBankWords + k];
            const uint16_t value = vram[kFixBankWords + 0x80 + k];
            if (marker == 0x0200 && (value >> 8) == 0xFF) {
                bank_value = value & 3;
                list[n++] = static_cast<uint8_t>(bank_value);
            }
            list[n++] = static_cast<uint8_t>(bank_value);
        }
        row_bank_add = static_cast<uint32_t>(list[(tile_row - 2) & 31] ^ 3) << 12;
    }

    // Which columns have a pixel on the line is kept between frames (most
    // of a text layer is blank), and only those are visited.
    const uint16_t* map = vram + kFixMap + tile_row;
    const uint8_t* row_pixels = tiles + pixel_row * 8;
    const FixBanking banking{scheme, row_bank_add, vram + kFixBankWords + ((tile_row - 1) & 31)};
    uint64_t& kept = fix_kept.columns[line & 0xFF];
    if (fix_kept.generation[line & 0xFF] != fix_kept.current) {
        with_fix_bank_add(banking, [&](auto bank_add) {
            uint64_t found = 0;
            for (uint32_t c = 0; c < 40; ++c) {
                const uint32_t tile = (map[c * 32] & 0xFFF) + bank_add(c);
                uint64_t eight = 0;
                if (tile < limit) std::memcpy(&eight, row_pixels + tile * kFixTileBytes, sizeof eight);
                found |= static_cast<uint64_t>(eight != 0) << c;
            }
            kept = found;
        });
        fix_kept.generation[line & 0xFF] = fix_kept.current;
    }
    if (wide_painters) {
        fix_columns_wide(kept, map, row_pixels, banking, indices);
    } else {
        draw_fix_columns<NarrowBlend>(kept, map, row_pixels, banking, indices);
    }
    // Two columns to a block: each pair folded onto its even bit, then the
    // even bits gathered.
    uint64_t x = (kept | kept >> 1) & 0x5555555555ull;
    x = (x | x >> 1) & 0x3333333333ull;
    x = (x | x >> 2) & 0x0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>((x | x >> 16) & 0xFFFFF);
}

void video_render_raster(int line, uint32_t* row) {
    alignas(16) uint16_t buffer[kLineBufferPixels];
    const __m128i backdrop = _mm_set1_epi16(kPaletteEntries - 1);
#pragma GCC unroll 44
    for (int x = 0; x < kLineBufferPixels; x += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(buffer + x), backdrop);
    uint16_t* indices = buffer + kLinePadding;
    uint32_t drawn = render_sprite_line(line, indices);
    drawn |= render_fix_line(line, indices);
    // One load per index: a loaded word goes straight into the address of
    // its colour, where unpacking four from one 64-bit load takes a shift
    // and a mask each.
    const uint32_t* bank = palette_argb[palette_bank];
    if (wide_painters) {
        palette_row_wide(indices, bank, drawn, row);
        return;
    }
    const __m128i backdrop_argb = _mm_set1_epi32(static_cast<int>(bank[kPaletteEntries - 1]));
    for (int x = 0; x < kWidth; x += kBlockColumns, drawn >>= 1) {
        if (drawn & 1) {
#pragma GCC unroll 16
            for (int k = 0; k < kBlockColumns; ++k) row[x + k] = bank[indices[x + k]];
        } else {
#pragma GCC unroll 4
            for (int k = 0; k < kBlockColumns; k += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + k), backdrop_argb);
        }
    }
}

void render_fix_changed() { ++fix_kept.current; }

void render_vram_changed() {
    render_sprite_words_changed();
    render_tile_maps_changed();
    render_fix_changed();
}

void video_render_line(int line, uint32_t* row) { video_render_raster(line + 16, row); }
