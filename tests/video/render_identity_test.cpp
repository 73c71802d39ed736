// The fast line renderer against the plain reference painter on random
// scenes built to reach every sprite rule at once: chains, shrink, zoom,
// tall sprites, the 512-line and 512-column wraps, auto-animation, flips,
// crowds past the 96-sprite limit, palette banks and the fix layer. Every
// raster line 0-511 is compared pixel for pixel, and some scenes change the
// video RAM through the port between lines, as a game's raster effects do.
#include <cstdio>
#include <cstring>
#include <random>

#include "tests/video/render_fixture.h"
#include "video/render_reference.h"

namespace {

constexpr uint32_t kAddr = 0x3C0000, kData = 0x3C0002;

struct SceneStyle {
    const char* name;
    int live_percent;    // entries with a height
    int chain_percent;   // entries chained to the one before
    int crowd;           // entries stacked on one band of lines
    bool port_writes;    // change words through the port between lines
};

class RenderIdentity : public RenderFixture {
protected:
    std::mt19937 rng{12345};

    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    void random_tiles_and_colours() {
        // A quarter of the pixels transparent, so rows are neither all
        // opaque nor all blank.
        for (uint32_t i = 0; i <= sprite_tile_mask; ++i)
            for (int p = 0; p < 256; ++p) sprite_tiles[i * 256 + p] = static_cast<uint8_t>(chance(25) ? 0 : pick(16));
        for (uint32_t i = 0; i < kSysFixTiles * 64; ++i) sysfix_tiles[i] = static_cast<uint8_t>(chance(50) ? 0 : pick(16));
        for (uint32_t i = 0; i < 16384 * 64; ++i) fix_tiles[i] = static_cast<uint8_t>(chance(50) ? 0 : pick(16));
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < kPaletteEntries; ++i) palette_argb[b][i] = 0xFF000000u | (rng() & 0xFFFFFF);
    }

    // Horizontal positions favour the edges: the hidden columns 320-496,
    // the wrap at 497-511 and the clip at 305-319.
    uint16_t x_word() {
        uint32_t x;
        switch (pick(4)) {
        case 0: x = 497 + pick(15); break;
        case 1: x = 300 + pick(30); break;
        case 2: x = 320 + pick(177); break;
        default: x = pick(512); break;
        }
        return static_cast<uint16_t>(x << 7 | pick(128));
    }

    uint16_t y_word(int crowd_top, bool crowded) {
        uint32_t height;
        switch (pick(6)) {
        case 0: height = 32; break;
        case 1: height = 33 + pick(31); break;   // tall, repeating
        case 2: height = 0; break;
        default: height = 1 + pick(4); break;
        }
        const uint32_t top = crowded ? static_cast<uint32_t>(crowd_top) + pick(8) : pick(512);
        // Low bits 6 (chain) clear; the rest of bits 0-6 is the height.
        return static_cast<uint16_t>(((0x200 - top) & 0x1FF) << 7 | height);
    }

    void random_sprite_words(const SceneStyle& style) {
        const int crowd_top = static_cast<int>(pick(512));
        const int crowd_first = static_cast<int>(pick(381));
        for (int j = 0; j < 381; ++j) {
            const bool crowded = j >= crowd_first && j < crowd_first + style.crowd;
            vram[0x8000 + j] = static_cast<uint16_t>(pick(16) << 8 | pick(256) | (rng() & 0xF000));
            if (!crowded && !chance(style.live_percent)) {
                vram[0x8200 + j] = static_cast<uint16_t>(rng() & 0xFF80);   // height 0
            } else if (chance(style.chain_percent)) {
                vram[0x8200 + j] = static_cast<uint16_t>(rng() | 0x40);      // chained: the rest is ignored
            } else {
                vram[0x8200 + j] = y_word(crowd_top, crowded);
            }
            vram[0x8400 + j] = crowded && chance(50) ? static_cast<uint16_t>(pick(320) << 7) : x_word();
        }
    }

    void random_zoom_table() {
        for (auto& b : zoom_table) b = static_cast<uint8_t>(pick(256));
    }

    void random_tile_maps() {
        for (int j = 0; j < 381; ++j)
            for (int s = 0; s < 32; ++s) {
                vram[j * 64 + s * 2] = static_cast<uint16_t>(rng());
                // Palette, tile bits 16-19, and the four flag bits.
                vram[j * 64 + s * 2 + 1] = static_cast<uint16_t>(rng());
            }
        for (uint32_t w = 0x7000; w < 0x7600; ++w) vram[w] = static_cast<uint16_t>(rng());
    }

    void random_selections() {
        anim_counter = static_cast<uint8_t>(pick(256));
        palette_select_bank(pick(2));
        video_select_fix(pick(2));
        fix_bank_type = pick(3);
        fix_banking = fix_bank_type ? pick(2) : 0;
        fix_tile_count = 1 + pick(16384);
    }

    void port_write(uint16_t addr, uint16_t value) {
        video_reg_write(kAddr, addr);
        video_reg_write(kData, value);
    }

    // A raster effect's worth of changes: sprite words (some through the
    // mirrors above 0x8800), tile map words and the animation counter.
    void random_port_writes() {
        for (int n = static_cast<int>(pick(4)); n > 0; --n) {
            const uint16_t area = static_cast<uint16_t>(0x8000 + 0x200 * pick(3));
            const uint16_t mirror = static_cast<uint16_t>(0x800 * pick(16));
            const uint16_t j = static_cast<uint16_t>(pick(381));
            uint16_t value = static_cast<uint16_t>(rng());
            if (area == 0x8200 && chance(70)) value = static_cast<uint16_t>((value & 0xFF80) | (1 + pick(40)));
            port_write(static_cast<uint16_t>((area + j) | mirror), value);
        }
        if (chance(30)) port_write(static_cast<uint16_t>(pick(381) * 64 + pick(64)), static_cast<uint16_t>(rng()));
        if (chance(10)) ++anim_counter;
    }

    // Runs body once with each set of painters the host has: the 128-bit
    // ones always, the 256-bit ones where the host has AVX2.
    template <typename F>
    void with_each_painter(F body) {
        for (bool wide : {false, true}) {
            if (render_use_wide_painters(wide) != wide) {
                std::printf("[  NOTE    ] no AVX2 here: the 256-bit painters are not tested\n");
                continue;
            }
            SCOPED_TRACE(wide ? "256-bit painters" : "128-bit painters");
            body();
        }
        render_use_wide_painters(true);
    }

    // Every raster line through both painters; returns the first line
    // that differs, or -1.
    int first_mismatch(const SceneStyle& style, std::string* detail) {
        std::vector<uint32_t> fast(kW), plain(kW);
        for (int line = 0; line < 512; ++line) {
            if (style.port_writes && chance(20)) random_port_writes();
            video_render_raster(line, fast.data());
            render_reference_raster(line, plain.data());
            if (fast != plain) {
                *detail = diff(fast, plain);
                return line;
            }
        }
        return -1;
    }
};

TEST_F(RenderIdentity, RandomScenesMatchTheReferenceOnEveryLine) {
    const SceneStyle styles[] = {
        {"sparse", 15, 20, 0, false},
        {"chains", 60, 70, 0, false},
        {"crowded past 96", 40, 30, 160, false},
        {"everything live", 100, 40, 0, false},
        {"raster effects through the port", 40, 40, 60, true},
    };
    random_tiles_and_colours();
    with_each_painter([&] {
        for (const auto& style : styles) {
            for (int scene = 0; scene < 8; ++scene) {
                SCOPED_TRACE(testing::Message() << style.name << ", scene " << scene);
                video_regs_reset();
                random_zoom_table();
                random_tile_maps();
                random_sprite_words(style);
                random_selections();
                render_vram_changed();   // the words above were stored directly
                std::string detail;
                EXPECT_EQ(first_mismatch(style, &detail), -1) << detail;
            }
        }
    });
}

// What the renderer keeps between lines (the live list, its bands and each
// member's decoded slot) against a painter that keeps nothing: whole frames
// drawn again and again, with the kinds of change a game makes between
// lines and between frames, some of which must drop what was kept and some
// (words written again unchanged) must not.
class RenderKeptState : public RenderIdentity {
protected:
    // Tall columns of full zoom, so that a decoded slot serves many lines,
    // a few shrunk or zoomed, with chains; attributes use both animation
    // modes and both flips.
    void column_scene() {
        for (int j = 0; j < 381; ++j) {
            const bool live = chance(70);
            const uint32_t zoom = chance(70) ? 255 : pick(256);
            vram[0x8000 + j] = static_cast<uint16_t>((chance(70) ? 15 : pick(16)) << 8 | zoom);
            uint16_t y = static_cast<uint16_t>(((0x200 - pick(512)) & 0x1FF) << 7 | (live ? 1 + pick(40) : 0));
            if (j > 0 && chance(30)) y = 0x40;
            vram[0x8200 + j] = y;
            vram[0x8400 + j] = x_word();
        }
    }

    // One change of the kind a game makes between two lines.
    void random_change() {
        const uint16_t j = static_cast<uint16_t>(pick(381));
        switch (pick(12)) {
        case 0:   // a tile map word of some sprite, maybe to the value it has
        case 1: {
            const uint16_t at = static_cast<uint16_t>(j * 64 + pick(64));
            port_write(at, chance(30) ? vram[at] : static_cast<uint16_t>(rng()));
            break;
        }
        case 2:   // a run of tile map writes with a stride, as a column upload
            video_reg_write(0x3C0004, static_cast<uint16_t>(1 + pick(2)));
            video_reg_write(kAddr, static_cast<uint16_t>(j * 64));
            for (int k = 0; k < 16; ++k) video_reg_write(kData, static_cast<uint16_t>(rng()));
            video_reg_write(0x3C0004, 1);
            break;
        case 3:   // shrink and zoom
            port_write(static_cast<uint16_t>(0x8000 + j), static_cast<uint16_t>(rng() & 0x0FFF));
            break;
        case 4:   // y, height, chain; or x
            port_write(static_cast<uint16_t>(0x8200 + j), static_cast<uint16_t>(rng()));
            break;
        case 5:
            port_write(static_cast<uint16_t>(0x8400 + j), x_word());
            break;
        case 6:   // a sprite word written again unchanged
            port_write(static_cast<uint16_t>(0x8000 + 0x200 * pick(3) + j), vram[0x8000 + 0x200 * pick(3) + j]);
            break;
        case 7:   // auto-animation steps, through the vertical blank or the counter itself
            if (chance(50)) {
                video_vblank();
            } else {
                ++anim_counter;
            }
            break;
        case 8:   // a colour, or the other bank
            if (chance(70)) {
                palette_write(0x400000 + 2 * pick(kPaletteEntries), static_cast<uint16_t>(rng()));
            } else {
                palette_select_bank(pick(2));
            }
            break;
        case 9:   // the fix map, or its source
            if (chance(80)) {
                port_write(static_cast<uint16_t>(0x7000 + pick(0x600)), static_cast<uint16_t>(rng()));
            } else {
                video_select_fix(pick(2));
            }
            break;
        case 10:   // stored directly, with the notice that asks for
            vram[chance(50) ? 0x7000 + pick(0x600) : chance(50) ? 0x8000 + 0x200 * pick(3) + j : j * 64 + pick(64)] =
                static_cast<uint16_t>(rng());
            render_vram_changed();
            break;
        default:   // the zoom table is read on every line: no notice
            zoom_table[pick(kZoomTableBytes)] = static_cast<uint8_t>(rng());
            break;
        }
    }
};

TEST_F(RenderKeptState, FramesWithChangesBetweenLinesMatchTheReference) {
    random_tiles_and_colours();
    // Half the fix tiles blank and some rows of the others, as text is.
    for (uint8_t* set : {sysfix_tiles, fix_tiles})
        for (uint32_t t = 0; t < kSysFixTiles; ++t)
            for (int r = 0; r < 8; ++r)
                if (t % 2 == 0 || chance(30)) std::memset(set + t * 64 + r * 8, 0, 8);
    with_each_painter([&] {
        const int change_percent[] = {0, 2, 10, 40};
        for (int scene = 0; scene < 16; ++scene) {
            const int percent = change_percent[scene % 4];
            SCOPED_TRACE(testing::Message() << "scene " << scene << ", changes on " << percent << "% of lines");
            video_regs_reset();
            for (size_t i = 0; i < kZoomTableBytes; ++i) zoom_table[i] = static_cast<uint8_t>(i);
            if (scene % 3 == 2) random_zoom_table();
            random_tile_maps();
            for (int j = 0; j < 381; ++j)
                for (int s = 0; s < 32; ++s)
                    if (chance(30)) vram[j * 64 + s * 2 + 1] |= static_cast<uint16_t>(4 << pick(2));   // animated
            column_scene();
            random_selections();
            render_vram_changed();
            video_reg_write(0x3C0006, static_cast<uint16_t>(pick(3) << 8));   // animation speed
            std::vector<uint32_t> fast(kW), plain(kW);
            // Several frames, so that what one frame kept meets the next, and
            // every line of the 512, so that the bands off-screen are used too.
            for (int frame = 0; frame < 4; ++frame) {
                for (int line = 0; line < 512; ++line) {
                    if (chance(percent)) random_change();
                    video_render_raster(line, fast.data());
                    render_reference_raster(line, plain.data());
                    ASSERT_EQ(fast, plain) << "frame " << frame << ", line " << line << ":" << diff(fast, plain);
                }
                if (chance(50)) video_vblank();
            }
        }
    });
}

TEST_F(RenderIdentity, SetUpsStayRightAcrossTheGenerationWrap) {
    // A shrunk sprite over every line, showing slot 31 at raster line 500;
    // tile map changes counted from the reset of render_vram_changed past
    // the point where the renderer's generations wrap (2^26), checking the
    // lines after each one near it.
    for (int s = 0; s < 32; ++s) {
        slot(0, s, 1 + s % 2, 2, s % 2);
        slot(1, s, 2 - s % 2, 3, 1);   // whole and flipped
    }
    sprite_tile(1, [](int r, int k) { return (r + k) % 16; });
    sprite_tile(2, [](int r, int k) { return (r + 3 * k + 1) % 16; });
    sprite(0, 10, 4, 32, 7);
    sprite(1, 40, 4, 32, 15);
    render_vram_changed();
    std::vector<uint32_t> fast(kW), plain(kW);
    int compared = 0;
    for (uint32_t n = 0; n < (1u << 26) + 64; ++n) {
        render_tile_maps_changed();
        if (n + 64 < (1u << 26)) continue;
        for (int line : {4, 500}) {
            video_render_raster(line, fast.data());
            render_reference_raster(line, plain.data());
            ASSERT_EQ(fast, plain) << "after " << n << " changes, line " << line << ":" << diff(fast, plain);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 256);
}

TEST_F(RenderIdentity, SpriteWordChangesShowOnTheNextLine) {
    // Through the port and through the mirror of the upper area, with no
    // other notice to the renderer; then a reset that clears them all.
    for (int s = 0; s < 32; ++s) slot(5, s, 1, 3);
    sprite_tile(1, [](int, int) { return 7; });
    port_write(0x8005, 0x0F00);
    port_write(0x8205, static_cast<uint16_t>((0x200 - 100) << 7 | 1));
    port_write(0x8405, static_cast<uint16_t>(40 << 7));
    EXPECT_EQ(draw_as_is(100)[40], colour(3, 7));
    EXPECT_EQ(draw_as_is(100)[39], backdrop());

    port_write(0xFC05, static_cast<uint16_t>(60 << 7));   // 0x8405 through a mirror
    auto row = draw_as_is(101);
    EXPECT_EQ(row[40], backdrop());
    EXPECT_EQ(row[60], colour(3, 7));

    port_write(0x8005, 0x0000);   // shrink 0: one pixel wide
    row = draw_as_is(102);
    EXPECT_EQ(row[60], colour(3, 7));
    EXPECT_EQ(row[61], backdrop());

    port_write(0x8205, static_cast<uint16_t>((0x200 - 200) << 7 | 1));
    EXPECT_EQ(draw_as_is(102)[60], backdrop());
    EXPECT_EQ(draw_as_is(200)[60], colour(3, 7));

    // The reset clears the words; the tile map written again (through the
    // port, below the sprite words) must not bring the sprite back.
    video_regs_reset();
    video_reg_write(kAddr, 5 * 64);
    for (int s = 0; s < 32; ++s) {
        video_reg_write(kData, 1);
        video_reg_write(kData, 3 << 8);
    }
    EXPECT_ROW(draw_as_is(200), backdrop_with({}));
}

}  // namespace
