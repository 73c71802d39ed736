#include "video/render.h"

#include <emmintrin.h>

#include <array>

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
constexpr int kSpriteEntries = 381;
constexpr int kSpritesPerLine = 96;
constexpr uint32_t kShrinkWords = 0x8000;
constexpr uint32_t kYWords = 0x8200;
constexpr uint32_t kXWords = 0x8400;
constexpr uint32_t kFixMap = 0x7000;
constexpr uint32_t kFixBankWords = 0x7500;

// The shrink pattern turned into the list of source pixels to fetch, in
// drawing order, for both horizontal flips: the draw loop then walks
// shrink + 1 destination pixels without testing the pattern per pixel.
struct ShrinkOrder {
    uint8_t src[2][16][16];   // [flip][shrink][i]
};

ShrinkOrder make_shrink_order() {
    ShrinkOrder o{};
    for (int z = 0; z < 16; ++z) {
        int n = 0;
        for (int k = 0; k < 16; ++k) {
            if (!shrink_table[z][k]) continue;
            o.src[0][z][n] = static_cast<uint8_t>(k);
            o.src[1][z][n] = static_cast<uint8_t>(15 - k);
            ++n;
        }
    }
    return o;
}

const ShrinkOrder shrink_order = make_shrink_order();

// One sprite's tile row on this line, found by the scan.
struct SpriteRow {
    const uint8_t* src;   // 16 pixels of the tile row
    uint32_t x;           // 0-319 or 497-511
    uint32_t shrink;      // 0-15
    uint32_t flip;        // 0 or 1
    uint16_t base;        // palette * 16
};

const __m128i kZero = _mm_setzero_si128();

// Pixel 0 keeps the index below; any other becomes base | pixel. Eight
// lanes of 16-bit indices at once.
inline void blend8(uint16_t* dst, __m128i pixels16, __m128i base) {
    const __m128i keep = _mm_cmpeq_epi16(pixels16, kZero);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i put = _mm_or_si128(pixels16, base);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, put)));
}

// Byte order reversed, for horizontal flips (SSE2 has no byte shuffle).
inline __m128i reverse_bytes(__m128i x) {
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// An unshrunk row starting at 0-319: sixteen pixels in two vector blends.
// The line buffer's padding takes whatever falls past column 319.
template <bool kFlip>
inline void draw_full_row(uint16_t* dst, const uint8_t* src, uint16_t base) {
    __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if (kFlip) pix = reverse_bytes(pix);
    const __m128i b = _mm_set1_epi16(static_cast<short>(base));
    blend8(dst, _mm_unpacklo_epi8(pix, kZero), b);
    blend8(dst + 8, _mm_unpackhi_epi8(pix, kZero), b);
}

// Shrunk rows and rows wrapping from 497-511 to the left edge: the shrink
// pattern walked pixel by pixel, from the first column on screen.
inline void draw_sparse_row(uint16_t* buf, const SpriteRow& d) {
    const uint8_t* order = shrink_order.src[d.flip][d.shrink];
    const int width = static_cast<int>(d.shrink) + 1;
    int first = 0;   // first pixel on screen
    uint16_t* dst = buf + d.x;
    if (d.x > 496) {
        first = static_cast<int>(512 - d.x);
        dst = buf;
    }
    for (int i = first; i < width; ++i) {
        const uint32_t px = d.src[order[i]];
        const uint32_t keep = (px != 0) - 1u;
        uint16_t& out = dst[i - first];
        out = static_cast<uint16_t>(((d.base | px) & ~keep) | (out & keep));
    }
}

}  // namespace

void render_sprite_line(int line, uint16_t* indices) {
    const uint8_t* tiles = sprite_tiles;
    if (!tiles) return;
    const uint32_t mask = sprite_tile_mask;
    const uint32_t anim = anim_counter;

    // The scan first lists the rows to draw, then draws them in entry order.
    SpriteRow rows[kSpritesPerLine];
    int count = 0;

    uint32_t cur_x = 0, cur_y = 0, height = 0, zoom = 0, prev_shrink = 0;
    int found = 0;
    for (int j = 0; j < kSpriteEntries; ++j) {
        const uint32_t shrink_word = vram[kShrinkWords + j];
        const uint32_t y_word = vram[kYWords + j];
        const uint32_t shrink = (shrink_word >> 8) & 0xF;
        if (y_word & 0x40) {
            // A chained entry sits right after the previous one's drawn width.
            cur_x = (cur_x + prev_shrink + 1) & 0x1FF;
        } else {
            zoom = shrink_word & 0xFF;
            cur_x = vram[kXWords + j] >> 7;
            cur_y = 0x200 - (y_word >> 7);
            height = y_word & 0x3F;
        }
        prev_shrink = shrink;
        if (height == 0) continue;

        // Offset of the line below the sprite's top, modulo the 512-line
        // space; the sprite covers the line exactly when it is below h.
        const uint32_t h = (height < 32 ? height : 32) * 16;
        const uint32_t s = (static_cast<uint32_t>(line) - cur_y) & 0x1FF;
        if (s >= h) continue;

        if (++found > kSpritesPerLine) break;
        if (cur_x >= kWidth && cur_x <= 496) continue;

        uint32_t lower = s >> 8;
        uint32_t u = s & 0xFF;
        if (lower) u = 255 - u;
        if (height > 32) {
            // Tall sprites repeat the zoomed top half and its mirror image.
            const uint32_t period = 2 * zoom + 2;
            u %= period;
            if (u > zoom) {
                u = 2 * zoom + 1 - u;
                lower ^= 1;
            }
        }
        const uint32_t b = zoom_table[zoom * 256 + u];
        uint32_t slot = b >> 4;
        uint32_t tile_row = b & 0xF;
        if (lower) {
            slot = 31 - slot;
            tile_row = 15 - tile_row;
        }

        const uint32_t map_index = static_cast<uint32_t>(j) * 64 + slot * 2;
        const uint32_t attr = vram[map_index + 1];
        uint32_t tile = vram[map_index] | (attr & 0xF0) << 12;
        if (attr & 8) {
            tile = (tile & ~7u) | (anim & 7);
        } else if (attr & 4) {
            tile = (tile & ~3u) | (anim & 3);
        }
        if (attr & 2) tile_row = 15 - tile_row;
        tile &= mask;

        SpriteRow& d = rows[count++];
        d.src = tiles + static_cast<size_t>(tile) * kSpriteTileBytes + tile_row * 16;
        d.x = cur_x;
        d.shrink = shrink;
        d.flip = attr & 1;
        d.base = static_cast<uint16_t>((attr >> 8) << 4);
        // Tile rows are scattered over megabytes of decoded tiles: start
        // fetching now so the misses overlap instead of stalling the draw.
        __builtin_prefetch(d.src);
    }
    for (int i = 0; i < count; ++i) {
        const SpriteRow& d = rows[i];
        if (d.shrink != 15 || d.x >= kWidth) {
            draw_sparse_row(indices, d);
        } else if (d.flip) {
            draw_full_row<true>(indices + d.x, d.src, d.base);
        } else {
            draw_full_row<false>(indices + d.x, d.src, d.base);
        }
    }
}

void render_fix_line(int line, uint16_t* indices) {
    const uint32_t tile_row = (static_cast<uint32_t>(line) >> 3) & 31;
    const uint32_t pixel_row = static_cast<uint32_t>(line) & 7;
    const bool system = fix_source == 1;
    const uint8_t* tiles = system ? sysfix_tiles : fix_tiles;
    const uint64_t limit = system ? kSysFixTiles : fix_tile_count;
    if (!tiles) return;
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

    const uint32_t scheme2_row = (tile_row - 1) & 31;
    for (uint32_t c = 0; c < 40; ++c) {
        const uint32_t entry = vram[kFixMap + c * 32 + tile_row];
        uint32_t tile = entry & 0xFFF;
        if (scheme == 1) {
            tile += row_bank_add;
        } else if (scheme == 2) {
            // Six columns share one word, two bits each from the top.
            const uint32_t w = vram[kFixBankWords + (c / 6) * 32 + scheme2_row];
            tile += (((w >> (10 - 2 * (c % 6))) & 3) ^ 3) << 12;
        }
        if (tile >= limit) continue;
        const uint8_t* src = tiles + static_cast<size_t>(tile) * kFixTileBytes + pixel_row * 8;
        const __m128i pix = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        blend8(indices + c * 8, _mm_unpacklo_epi8(pix, kZero), _mm_set1_epi16(static_cast<short>((entry >> 12) << 4)));
    }
}

void video_render_raster(int line, uint32_t* row) {
    alignas(16) uint16_t indices[kLineBufferPixels];
    const __m128i backdrop = _mm_set1_epi16(kPaletteEntries - 1);
    for (int x = 0; x < kLineBufferPixels; x += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(indices + x), backdrop);
    render_sprite_line(line, indices);
    render_fix_line(line, indices);
    const uint32_t* bank = palette_argb[palette_bank];
    for (int x = 0; x < kWidth; ++x) row[x] = bank[indices[x]];
}

void video_render_line(int line, uint32_t* row) { video_render_raster(line + 16, row); }
