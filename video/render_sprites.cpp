// The sprite layer: the list of live entries kept between lines, its bands,
// and its 128-bit row painter.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "video/line_blend.h"
#include "video/render.h"
#include "video/painters.h"
#include "video/tiles.h"
#include "video/vram.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr int kSpriteEntries = 381;
constexpr uint32_t kShrinkWords = 0x8000;
constexpr uint32_t kYWords = 0x8200;
constexpr uint32_t kXWords = 0x8400;
constexpr uint32_t kLastWrapX = 496;   // 320-496 hidden; 497-511 wrap in
constexpr int kBandShift = 4;
constexpr int kBands = 512 >> kBandShift;
constexpr uint32_t kBandLines = 1u << kBandShift;

// The live entries in entry order, and for each band of 16 raster lines
// those that cover at least one of its lines, still in entry order, so that
// counting and drawing order are those of the full scan. Bands are filled on
// their first use after a rebuild.
struct SpriteList {
    bool stale = true;
    int live_count = 0;
    uint64_t generation = 0;   // one per rebuild
    // Bumped by every change that can alter a slot's set-up (tile map
    // words, anim_counter, the tiles); kept in a band member's key.
    uint32_t set_up_generation = 0;
    uint8_t anim_seen = 0;     // anim_counter & 7 that the set-ups used
    LiveSprite live[kSpriteEntries];
    uint64_t band_generation[kBands];
    uint16_t band_count[kBands];
    uint32_t band_drawn[kBands];   // 16-column blocks its members can reach
    BandSprite band[kBands][kSpriteEntries];
};

SpriteList sprite_list;

void rebuild_live() {
    SpriteList& l = sprite_list;
    uint32_t cur_x = 0, top = 0, height = 0, zoom = 0, prev_shrink = 0;
    int n = 0;
    for (int j = 0; j < kSpriteEntries; ++j) {
        const uint32_t shrink_word = vram[kShrinkWords + j];
        const uint32_t y_word = vram[kYWords + j];
        const bool chained = y_word & 0x40;
        if (chained) {
            // A chained entry sits right after the previous one's drawn width.
            cur_x = (cur_x + prev_shrink + 1) & 0x1FF;
        } else {
            zoom = shrink_word & 0xFF;
            cur_x = vram[kXWords + j] >> 7;
            top = (0x200 - (y_word >> 7)) & 0x1FF;
            height = y_word & 0x3F;
        }
        prev_shrink = (shrink_word >> 8) & 0xF;
        if (height == 0) continue;
        LiveSprite& e = l.live[n++];
        e.map = static_cast<uint16_t>(j * 64);
        e.column = static_cast<int16_t>(cur_x > kLastWrapX ? static_cast<int>(cur_x) - 512 : static_cast<int>(cur_x));
        e.top = static_cast<uint16_t>(top);
        e.lines = static_cast<uint16_t>((height < 32 ? height : 32) * 16);
        e.zoom_row = static_cast<uint16_t>(zoom << 8);
        e.zoom = static_cast<uint8_t>(zoom);
        e.tall = height > 32;
        e.shrink = static_cast<uint8_t>(prev_shrink);
        e.hidden = cur_x >= kWidth && cur_x <= kLastWrapX;
        // A chained entry with a height has a predecessor with the same one.
        e.follows = chained && n > 1;
    }
    l.live_count = n;
    ++l.generation;
    l.stale = false;
}

void build_band(int b) {
    SpriteList& l = sprite_list;
    const uint32_t first = static_cast<uint32_t>(b) << kBandShift;
    BandSprite* members = l.band[b];
    int n = 0, head = -1;
    uint32_t drawn = 0;
    for (int i = 0; i < l.live_count; ++i) {
        const LiveSprite& e = l.live[i];
        // Covers the band's first line, or its top is one of the others
        // (every sprite is at least 16 lines tall).
        const uint32_t s = (first - e.top) & 0x1FF;
        if (s < e.lines || s > 512 - kBandLines) {
            // A chain is in a band whole, its head first.
            members[n].e = e;
            members[n].key = kNoSetUp;
            members[n].whole_key = kNoSetUp;
            members[n].followers = 0;
            if (e.follows && head >= 0) {
                ++members[head].followers;
            } else {
                members[n].e.follows = 0;
                head = n;
            }
            ++n;
            const int left = e.column, right = e.column + e.shrink;
            if (!e.hidden && right >= 0) {
                const int lo = left < 0 ? 0 : left >> 4;
                const int hi = right >> 4 < 19 ? right >> 4 : 19;
                drawn |= (2u << hi) - (1u << lo);
            }
        }
    }
    l.band_drawn[b] = drawn;
    l.band_count[b] = static_cast<uint16_t>(n);
    l.band_generation[b] = l.generation;
}

// A shrunk row is the source row with the skipped pixels squeezed out: the
// kept pixels slide towards lane 0 in steps of 1, 2, 4 and 8 lanes, each
// step moving those whose remaining distance has that bit set. Distances
// never decrease along the row, so no step puts two kept pixels on one
// lane; the lanes past the drawn width are cleared to transparent.
struct alignas(16) ShrinkSteps {
    uint8_t arrive[16][4][16];   // [shrink][step][lane]: 0xFF where a kept pixel lands
    uint8_t width[16][16];       // [shrink][lane]: 0xFF for lanes 0..shrink
};

ShrinkSteps make_shrink_steps() {
    ShrinkSteps t{};
    for (int z = 0; z < 16; ++z) {
        int pos[16], dist[16], n = 0;
        for (int k = 0; k < 16; ++k) {
            if (!shrink_table[z][k]) continue;
            pos[n] = k;
            dist[n] = k - n;
            ++n;
        }
        for (int step = 0; step < 4; ++step)
            for (int i = 0; i < n; ++i)
                if ((dist[i] >> step) & 1) {
                    pos[i] -= 1 << step;
                    t.arrive[z][step][pos[i]] = 0xFF;
                }
        for (int i = 0; i < n; ++i) t.width[z][i] = 0xFF;
    }
    return t;
}

const ShrinkSteps shrink_steps = make_shrink_steps();

inline __m128i squeeze(__m128i pix, uint32_t shrink) {
    const __m128i* arrive = reinterpret_cast<const __m128i*>(shrink_steps.arrive[shrink]);
    pix = line_select(_mm_load_si128(arrive + 0), _mm_srli_si128(pix, 1), pix);
    pix = line_select(_mm_load_si128(arrive + 1), _mm_srli_si128(pix, 2), pix);
    pix = line_select(_mm_load_si128(arrive + 2), _mm_srli_si128(pix, 4), pix);
    pix = line_select(_mm_load_si128(arrive + 3), _mm_srli_si128(pix, 8), pix);
    return _mm_and_si128(pix, _mm_load_si128(reinterpret_cast<const __m128i*>(shrink_steps.width[shrink])));
}

// Byte order reversed, for horizontal flips (SSE2 has no byte shuffle).
inline __m128i reverse_bytes(__m128i x) {
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// The row's drawn pixels in lanes 0..shrink, composed over the buffer at
// dst; the padding takes whatever falls outside columns 0-319. A shrunk row
// is stored over its width rounded up to four columns, not a whole sixteen:
// the next sprite of a chain starts right after it and reads those columns
// back at once, and a load that overlaps only part of a store still in
// flight has to wait for it to reach the cache.
__attribute__((always_inline)) inline void draw_row(const uint8_t* src, uint16_t* dst, uint32_t shrink, uint32_t hflip,
                                                    uint32_t palette_base) {
    __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if (hflip) pix = reverse_bytes(pix);
    const __m128i base = _mm_set1_epi32(static_cast<int>(palette_base));
    const __m128i zero = _mm_setzero_si128();
    if (shrink == 15) {
        line_blend8(dst, _mm_unpacklo_epi8(pix, zero), base);
        line_blend8(dst + 8, _mm_unpackhi_epi8(pix, zero), base);
        return;
    }
    pix = squeeze(pix, shrink);
    const __m128i left = _mm_unpacklo_epi8(pix, zero);
    if (shrink < 4) {
        line_blend4(dst, left, base);
        return;
    }
    line_blend8(dst, left, base);
    if (shrink < 8) return;
    const __m128i right = _mm_unpackhi_epi8(pix, zero);
    if (shrink < 12) {
        line_blend4(dst + 8, right, base);
    } else {
        line_blend8(dst + 8, right, base);
    }
}

// A whole unflipped row: draw_row without its tests.
__attribute__((always_inline)) inline void draw_plain_row(const uint8_t* src, uint16_t* dst, uint32_t palette_base) {
    const __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i base = _mm_set1_epi32(static_cast<int>(palette_base));
    const __m128i zero = _mm_setzero_si128();
    line_blend8(dst, _mm_unpacklo_epi8(pix, zero), base);
    line_blend8(dst + 8, _mm_unpackhi_epi8(pix, zero), base);
}

struct NarrowRows {
    static void plain(const uint8_t* src, uint16_t* dst, uint32_t base) { draw_plain_row(src, dst, base); }
    static void flipped(const uint8_t* src, uint16_t* dst, uint32_t base) { draw_row(src, dst, 15, 1, base); }
    static void row(const uint8_t* src, uint16_t* dst, uint32_t shape, uint32_t base) {
        draw_row(src, dst, shape & 15, shape >> 4, base);
    }
};

}  // namespace

#include "video/sprite_band_line.h"

namespace {

bool host_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool wide_painters_available = host_has_avx2();

}  // namespace

bool wide_painters = wide_painters_available;

// The rebuilt bands start without set-ups, so the generations can start
// afresh too.
void render_sprite_words_changed() {
    SpriteList& l = sprite_list;
    l.stale = true;
    l.set_up_generation = 0;
}

void render_tile_maps_changed() {
    SpriteList& l = sprite_list;
    if (++l.set_up_generation > kLastGeneration) {
        // Keys of the old generations would come round again: start every
        // band afresh.
        l.set_up_generation = 0;
        l.stale = true;
    }
}

uint32_t render_sprite_line(int line, uint16_t* indices) {
    if (!sprite_tiles) return 0;
    SpriteList& l = sprite_list;
    if ((anim_counter & 7) != l.anim_seen) {
        l.anim_seen = anim_counter & 7;
        render_tile_maps_changed();
    }
    if (l.stale) rebuild_live();
    const int b = static_cast<int>((static_cast<uint32_t>(line) >> kBandShift) & (kBands - 1));
    if (l.band_generation[b] != l.generation) build_band(b);

    // Each row is drawn as soon as it is found: the work of one sprite then
    // overlaps that of the next, which a separate drawing pass measured
    // slower.
    const int count = l.band_count[b];
    const uint32_t generation_key = l.set_up_generation << kSlotBits;
    const uint32_t raster = static_cast<uint32_t>(line);
    if (wide_painters) {
        sprite_band_line_wide(count > kSpritesPerLine, l.band[b], count, raster, generation_key, indices);
    } else if (count > kSpritesPerLine) {
        draw_band_line<true, NarrowRows>(l.band[b], count, raster, generation_key, indices);
    } else {
        draw_band_line<false, NarrowRows>(l.band[b], count, raster, generation_key, indices);
    }
    return l.band_drawn[b];
}

bool render_use_wide_painters(bool on) {
    wide_painters = on && wide_painters_available;
    return wide_painters;
}
