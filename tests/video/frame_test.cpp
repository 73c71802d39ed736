// A whole frame: a synthetic scene of sprites (chains, flips, overlaps,
// edge wrap) and fix-layer text drawn line by line into a frame buffer, and
// compared by CRC-32 with the same scene painted by a plain rectangle
// painter. The picture is left as a PNG beside the test binary.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/output.h"
#include "tests/video/render_fixture.h"

namespace {

constexpr int kH = 224;

// 5 x 7 glyphs in the top-left of an 8 x 8 cell, one byte per row, bit 4
// the leftmost column.
struct Glyph {
    char ch;
    uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
};

// Glyph pixel value: the face in colour 1, a drop shadow in colour 2.
int glyph_pixel(char ch, int r, int k) {
    for (const auto& g : kFont) {
        if (g.ch != ch) continue;
        auto on = [&](int rr, int kk) { return rr >= 0 && rr < 7 && kk >= 0 && kk < 5 && (g.rows[rr] >> (4 - kk)) & 1; };
        if (on(r, k)) return 1;
        if (on(r - 1, k - 1)) return 2;
        return 0;
    }
    return 0;
}

enum : uint32_t { kBall = 1, kBrick = 2, kDiamond = 3, kGround = 4 };

int tile_pixel(uint32_t tile, int r, int k) {
    switch (tile) {
    case kBall: {
        int dx = 2 * k - 15, dy = 2 * r - 15, d2 = dx * dx + dy * dy;
        if (d2 > 225) return 0;
        int hx = 2 * k - 10, hy = 2 * r - 10;   // highlight up and left
        return std::max(1, 15 - (hx * hx + hy * hy) * 14 / 500);
    }
    case kBrick: {
        int course = r / 4;
        int joint = (k + (course & 1) * 8) % 16;
        if (r % 4 == 3 || joint == 0) return 1;
        return 8 + (r % 4) * 2 + ((k / 4) & 1);
    }
    case kDiamond: {
        int d = std::abs(2 * r - 15) + std::abs(2 * k - 15);
        return d <= 15 ? 15 - d / 2 : 0;
    }
    case kGround:
        return r < 2 ? 15 : 4 + ((r + (k & 3)) % 8);
    default:
        return 0;
    }
}

struct Obj {
    int x, top;           // screen x (0-511) and raster top line
    int height;           // tiles; all slots hold the same tile
    uint32_t tile, palette;
    bool hflip, vflip;
    bool chained;         // continues the previous entry 16 pixels on
};

std::vector<Obj> scene() {
    std::vector<Obj> s;
    // Ground: one chain of 21 sprites across the bottom and past the edge.
    for (int i = 0; i < 21; ++i) s.push_back({i * 16, 224, 1, kGround, 4, false, false, i > 0});
    // A brick tower and a second, mirrored one.
    s.push_back({40, 160, 4, kBrick, 3, false, false, false});
    s.push_back({56, 160, 4, kBrick, 3, true, false, true});
    s.push_back({264, 128, 6, kBrick, 3, false, true, false});
    // Balls, one clipped at the right edge and one wrapping from x 504.
    const int balls[][3] = {{90, 120, 1}, {110, 100, 2}, {130, 80, 1}, {150, 60, 2}, {312, 140, 1}, {504, 150, 2}};
    for (auto b : balls) s.push_back({b[0], b[1], 1, kBall, uint32_t(b[2]), false, false, false});
    // Diamonds over the balls, flipped either way.
    s.push_back({118, 92, 1, kDiamond, 6, true, false, false});
    s.push_back({200, 40, 2, kDiamond, 6, false, true, false});
    s.push_back({216, 40, 2, kDiamond, 1, true, true, true});
    return s;
}

struct Text {
    int column, row;
    const char* text;
    uint32_t palette;
};
constexpr Text kTexts[] = {{15, 4, "EMBER DUEL", 5}, {14, 27, "VIDEO TEST", 7}, {0, 2, "DUEL", 5}, {36, 29, "SET", 7}};

// Colour words: gradients that make the picture legible.
uint16_t colour_word(int r, int g, int b) {
    return static_cast<uint16_t>((r & 0xF) << 8 | (g & 0xF) << 4 | (b & 0xF));
}

void load_palette() {
    auto put = [](int palette, int index, uint16_t word) { palette_write(0x400000 + (palette * 16 + index) * 2, word); };
    for (int i = 1; i < 16; ++i) {
        put(1, i, colour_word(i, i * 2 / 3, 0));           // ember: red to orange
        put(2, i, colour_word(i / 3, i * 2 / 3, i));       // steel blue
        put(3, i, colour_word(i * 3 / 4, i / 2, i / 3));   // brick
        put(4, i, colour_word(i / 4, i * 3 / 4, i / 5));   // grass and earth
        put(6, i, colour_word(i, i / 3, i));               // magenta
    }
    put(5, 1, 0x7FFF);
    put(5, 2, 0x8000);
    put(7, 1, colour_word(15, 13, 2));
    put(7, 2, colour_word(4, 2, 0));
    put(255, 15, colour_word(1, 2, 5));   // backdrop: night blue
}

uint32_t crc_of(const std::vector<uint32_t>& image) {
    return crc32_update(0, image.data(), image.size() * sizeof(uint32_t));
}

class Frame : public RenderFixture {};

TEST_F(Frame, SceneMatchesRectanglePainter) {
    for (uint32_t t = 1; t <= 4; ++t) sprite_tile(t, [t](int r, int k) { return tile_pixel(t, r, k); });
    for (const auto& g : kFont)
        fix_tile(sysfix_tiles, static_cast<uint8_t>(g.ch), [&](int r, int k) { return glyph_pixel(g.ch, r, k); });
    load_palette();

    // VRAM through the guest's port, as a game would write it.
    auto poke = [](uint16_t addr, uint16_t value) {
        video_reg_write(0x3C0000, addr);
        video_reg_write(0x3C0002, value);
    };
    const auto objs = scene();
    for (size_t j = 0; j < objs.size(); ++j) {
        const Obj& o = objs[j];
        const auto jj = static_cast<uint16_t>(j);
        poke(0x8000 + jj, 0x0FFF);
        poke(0x8200 + jj, o.chained ? 0x40 : static_cast<uint16_t>(((0x200 - o.top) & 0x1FF) << 7 | o.height));
        if (!o.chained) poke(0x8400 + jj, static_cast<uint16_t>(o.x << 7));
        video_reg_write(0x3C0000, static_cast<uint16_t>(j * 64));
        for (int s = 0; s < 32; ++s) {
            video_reg_write(0x3C0002, static_cast<uint16_t>(o.tile));
            video_reg_write(0x3C0002, static_cast<uint16_t>(o.palette << 8 | (o.vflip ? 2 : 0) | (o.hflip ? 1 : 0)));
        }
    }
    for (const auto& t : kTexts)
        for (int i = 0; t.text[i]; ++i)
            if (t.text[i] != ' ')
                poke(static_cast<uint16_t>(0x7000 + (t.column + i) * 32 + t.row),
                     static_cast<uint16_t>(t.palette << 12 | static_cast<uint8_t>(t.text[i])));

    std::vector<uint32_t> frame(kW * kH);
    for (int line = 0; line < kH; ++line) video_render_line(line, frame.data() + line * kW);

    // The same scene painted object by object.
    std::vector<uint32_t> expect(kW * kH, palette_to_argb(palette_read(0x401FFE)));
    auto argb = [](uint32_t palette, int index) { return palette_to_argb(palette_read(0x400000 + (palette * 16 + index) * 2)); };
    for (const Obj& o : objs) {
        for (int dy = 0; dy < o.height * 16; ++dy) {
            int screen_y = o.top + dy - 16;
            if (screen_y < 0 || screen_y >= kH) continue;
            int r = dy % 16;
            if (o.vflip) r = 15 - r;
            for (int k = 0; k < 16; ++k) {
                int x = (o.x + k) & 0x1FF;
                int v = tile_pixel(o.tile, r, o.hflip ? 15 - k : k);
                if (x < kW && v) expect[screen_y * kW + x] = argb(o.palette, v);
            }
        }
    }
    for (const auto& t : kTexts)
        for (int i = 0; t.text[i]; ++i)
            for (int r = 0; r < 8; ++r)
                for (int k = 0; k < 8; ++k) {
                    int v = glyph_pixel(t.text[i], r, k);
                    if (v) expect[(t.row * 8 + r - 16) * kW + (t.column + i) * 8 + k] = argb(t.palette, v);
                }

    int mismatches = 0, first = -1;
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i] != expect[i] && mismatches++ == 0) first = static_cast<int>(i);
    EXPECT_EQ(mismatches, 0) << "first at x " << first % kW << " line " << first / kW;
    EXPECT_EQ(crc_of(frame), crc_of(expect));

    const std::string path = std::string(VIDEO_TEST_OUTPUT_DIR) + "/video_scene.png";
    EXPECT_EQ(png_write(path.c_str(), frame.data(), kW, kH), 0) << path;
    RecordProperty("scene_png", path);
    RecordProperty("scene_crc32", std::to_string(crc_of(frame)));
}

}  // namespace
