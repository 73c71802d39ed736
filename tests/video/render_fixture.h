// A small synthetic board for renderer tests: 512 sprite tiles, 16,384
// cartridge fix tiles, an identity zoom table at every zoom, and a palette
// whose colour tells bank, palette and index apart at a glance.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "video/palette.h"
#include "video/render.h"
#include "video/tiles.h"
#include "video/video_regs.h"
#include "video/vram.h"

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int kW = 320;

    void SetUp() override {
        std::vector<uint8_t> crom(512 * 128), srom(16384 * 32), sfix(kSysFixRomBytes), zoom(kZoomTableBytes);
        // Identity at every zoom: line u shows slot u >> 4, row u & 15.
        for (size_t i = 0; i < zoom.size(); ++i) zoom[i] = static_cast<uint8_t>(i & 0xFF);
        ASSERT_EQ(video_init(crom.data(), crom.size(), srom.data(), srom.size(), sfix.data(), zoom.data(), 0), 0);
        ASSERT_EQ(sprite_tile_mask, 511u);
        video_regs_reset();
        palette_select_bank(0);
        video_select_fix(1);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < kPaletteEntries; ++i) palette_argb[b][i] = colour(i >> 4, i & 15, b);
    }
    void TearDown() override { video_free(); }

    static uint32_t colour(int palette, int index, int bank = 0) {
        return 0xFF000000u | (bank ? 0x800000u : 0u) | static_cast<uint32_t>(palette) << 8 |
               static_cast<uint32_t>(index);
    }
    static uint32_t backdrop(int bank = 0) { return colour(255, 15, bank); }

    // Fills decoded sprite tile `tile` from f(row, column).
    template <typename F>
    static void sprite_tile(uint32_t tile, F f) {
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 16; ++k) sprite_tiles[tile * 256 + r * 16 + k] = static_cast<uint8_t>(f(r, k));
    }
    template <typename F>
    static void fix_tile(uint8_t* set, uint32_t tile, F f) {
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) set[tile * 64 + r * 8 + k] = static_cast<uint8_t>(f(r, k));
    }

    // An unchained sprite whose top is raster line `top` (0-511).
    static void sprite(int j, int x, int top, int height, int shrink = 15, int zoom = 255) {
        vram[0x8000 + j] = static_cast<uint16_t>(shrink << 8 | zoom);
        vram[0x8200 + j] = static_cast<uint16_t>(((0x200 - top) & 0x1FF) << 7 | height);
        vram[0x8400 + j] = static_cast<uint16_t>((x & 0x1FF) << 7);
    }
    static void chained(int j, int shrink) {
        vram[0x8000 + j] = static_cast<uint16_t>(shrink << 8);
        vram[0x8200 + j] = 0x40;
    }
    static void slot(int j, int s, uint32_t tile, uint32_t palette, uint32_t flags = 0) {
        vram[j * 64 + s * 2] = static_cast<uint16_t>(tile);
        vram[j * 64 + s * 2 + 1] = static_cast<uint16_t>(palette << 8 | ((tile >> 12) & 0xF0) | flags);
    }
    static void fix(int column, int tile_row, uint16_t entry) { vram[0x7000 + column * 32 + tile_row] = entry; }

    // A raster line: visible ones through the frame loop's entry point.
    // The tests store into vram directly, so the renderer is told that
    // anything may have changed.
    static std::vector<uint32_t> draw(int raster) {
        render_vram_changed();
        return draw_as_is(raster);
    }
    static std::vector<uint32_t> draw_as_is(int raster) {
        std::vector<uint32_t> row(kW);
        if (raster >= 16 && raster < 240) {
            video_render_line(raster - 16, row.data());
        } else {
            video_render_raster(raster, row.data());
        }
        return row;
    }

    struct Pixel {
        int x;
        uint32_t argb;
    };
    static std::vector<uint32_t> backdrop_with(std::initializer_list<Pixel> pixels, int bank = 0) {
        std::vector<uint32_t> row(kW, backdrop(bank));
        for (const auto& p : pixels) row[p.x] = p.argb;
        return row;
    }

    static std::string diff(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
        std::ostringstream out;
        int shown = 0;
        for (int x = 0; x < kW && shown < 8; ++x) {
            if (got[x] == want[x]) continue;
            out << std::hex << " x=" << std::dec << x << std::hex << " got " << got[x] << " want " << want[x] << ";";
            ++shown;
        }
        return out.str();
    }
};

#define EXPECT_ROW(got, want)                                                    \
    do {                                                                         \
        auto got_ = (got);                                                       \
        auto want_ = (want);                                                     \
        EXPECT_TRUE(got_ == want_) << "differs:" << RenderFixture::diff(got_, want_); \
    } while (0)
