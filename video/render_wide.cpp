// The painters for hosts with AVX2: a whole sprite row of 16 indices is one
// 256-bit vector, and one byte shuffle per row squeezes out the pixels that
// the shrink skips and mirrors a flipped row, where 128-bit SSE2 needs an
// unpack per half and a dozen steps per shrunk or flipped row; a fix column
// is one blend; and the palette stage puts four colours into a vector with
// one insert each and stores them at once, instead of a store each.
//
// Everything from this unit's own pragma on is compiled for AVX2 and is
// reached only through its three entry points, which the renderer calls
// only when the host has it. Headers with inline code of external linkage
// are included above the pragma, so that no copy of theirs built here can
// stand in for the plain one elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "video/painters.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/tiles.h"
#include "video/vram.h"

namespace {

// [shape][lane], shape being flip << 4 | shrink: the byte of the tile row
// that lane shows, or 0x80 (cleared, transparent) past the drawn width.
struct alignas(16) RowShuffles {
    uint8_t lane[32][16];
};

RowShuffles make_row_shuffles() {
    RowShuffles t{};
    for (int shape = 0; shape < 32; ++shape) {
        const int flip = shape >> 4, z = shape & 15;
        int n = 0;
        for (int k = 0; k < 16; ++k)
            if (shrink_table[z][k]) t.lane[shape][n++] = static_cast<uint8_t>(flip ? 15 - k : k);
        for (; n < 16; ++n) t.lane[shape][n] = 0x80;
    }
    return t;
}

const RowShuffles row_shuffles = make_row_shuffles();

}  // namespace

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

// Pixel 0 keeps the index below; any other becomes base | pixel.
__attribute__((always_inline)) inline __m256i compose_row(const uint16_t* dst, __m256i pixels, uint32_t base) {
    const __m256i clear = _mm256_cmpeq_epi16(pixels, _mm256_setzero_si256());
    const __m256i colour = _mm256_or_si256(pixels, _mm256_set1_epi32(static_cast<int>(base)));
    const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    return _mm256_blendv_epi8(colour, below, clear);
}

struct WideRows {
    static void plain(const uint8_t* src, uint16_t* dst, uint32_t base) {
        const __m256i pixels = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), compose_row(dst, pixels, base));
    }

    static void flipped(const uint8_t* src, uint16_t* dst, uint32_t base) {
        const __m128i reversed = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)),
                                                  _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), compose_row(dst, _mm256_cvtepu8_epi16(reversed), base));
    }

    // Stored over the width rounded up to four columns, as the 128-bit
    // painter does and for its reason: the next sprite of a chain reads
    // those columns back at once.
    static void row(const uint8_t* src, uint16_t* dst, uint32_t shape, uint32_t base) {
        const uint32_t shrink = shape & 15;
        const __m128i kept = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)),
                                              _mm_load_si128(reinterpret_cast<const __m128i*>(row_shuffles.lane[shape])));
        const __m256i out = compose_row(dst, _mm256_cvtepu8_epi16(kept), base);
        if (shrink >= 12) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
            return;
        }
        const __m128i left = _mm256_castsi256_si128(out);
        if (shrink < 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), left);
            return;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), left);
        if (shrink >= 8) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 8), _mm256_extracti128_si256(out, 1));
    }
};

}  // namespace

#include "video/fix_columns.h"
#include "video/sprite_band_line.h"

namespace {

struct WideBlend {
    static void eight(uint16_t* dst, const uint8_t* pixels, const uint16_t* base) {
        const __m128i pix = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)));
        const __m128i clear = _mm_cmpeq_epi16(pix, _mm_setzero_si128());
        const __m128i colour = _mm_or_si128(pix, _mm_load_si128(reinterpret_cast<const __m128i*>(base)));
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_blendv_epi8(colour, below, clear));
    }
};

}  // namespace

void fix_columns_wide(uint64_t columns, const uint16_t* map, const uint8_t* row_pixels, const FixBanking& banking,
                      uint16_t* indices) {
    draw_fix_columns<WideBlend>(columns, map, row_pixels, banking, indices);
}

void palette_row_wide(const uint16_t* indices, const uint32_t* bank, uint32_t drawn, uint32_t* row) {
    const __m256i backdrop = _mm256_set1_epi32(static_cast<int>(bank[kPaletteEntries - 1]));
    for (int x = 0; x < 320; x += 16, drawn >>= 1) {
        if (!(drawn & 1)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), backdrop);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x + 8), backdrop);
            continue;
        }
#pragma GCC unroll 4
        for (int k = x; k < x + 16; k += 4) {
            __m128i four = _mm_cvtsi32_si128(static_cast<int>(bank[indices[k]]));
            four = _mm_insert_epi32(four, static_cast<int>(bank[indices[k + 1]]), 1);
            four = _mm_insert_epi32(four, static_cast<int>(bank[indices[k + 2]]), 2);
            four = _mm_insert_epi32(four, static_cast<int>(bank[indices[k + 3]]), 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), four);
        }
    }
}

void sprite_band_line_wide(bool counted, BandSprite* members, int member_count, uint32_t line, uint32_t generation_key,
                           uint16_t* indices) {
    if (counted) {
        draw_band_line<true, WideRows>(members, member_count, line, generation_key, indices);
    } else {
        draw_band_line<false, WideRows>(members, member_count, line, generation_key, indices);
    }
}

#pragma GCC pop_options
