#include "testroms/gen/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "testroms/demo/layout.h"
#include "testroms/gen/font.h"
#include "testroms/gen/tiles.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A picture of w x h pixels cut into 16 x 16 tiles, column-major per
// sprite column: tile index = base + column * rows + row.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, 0) {}
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    void set(int x, int y, int v) {
        if (x >= 0 && x < w && y >= 0 && y < h) at(x, y) = static_cast<uint8_t>(v);
    }
    void store(std::vector<uint8_t>& region, int base) {
        int rows = h / 16;
        for (int c = 0; c < w / 16; ++c)
            for (int r = 0; r < rows; ++r) {
                uint8_t t[256];
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) t[y * 16 + x] = at(c * 16 + x, r * 16 + y);
                sprite_encode(t, &region[static_cast<size_t>(base + c * rows + r) * 128]);
            }
    }
};

// Big letters: each glyph cell a 4 x 4 block, glyph at (6, 2) in 32 x 32.
// Colours: 1-8 a vertical fire gradient, 9 highlight (top/left edges of
// each block run), 10 shade (bottom/right), 11 outline.
void big_letters(std::vector<uint8_t>& region) {
    for (char l = 'A'; l <= 'Z'; ++l) {
        Canvas cv(32, 32);
        auto ink = [&](int x, int y) {
            int gx = x - 6, gy = y - 2;
            if (gx < 0 || gy < 0) return false;
            return font_pixel(l, gx / 4, gy / 4);
        };
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (ink(x, y)) {
                    int v = 1 + (y - 2) * 8 / 28;
                    if (v > 8) v = 8;
                    if (!ink(x, y - 1) || !ink(x - 1, y)) v = 9;
                    else if (!ink(x, y + 1) || !ink(x + 1, y)) v = 10;
                    cv.at(x, y) = static_cast<uint8_t>(v);
                } else {
                    bool near = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (ink(x + dx, y + dy)) near = true;
                    if (near) cv.at(x, y) = 11;
                }
            }
        cv.store(region, SPR_BIGFONT + 4 * (l - 'A'));
    }
}

// The ship points up. Colours: 1 outline, 2 hull dark, 3 hull, 4 hull
// light, 5 canopy, 6 canopy glint, 7 wing stripe, 8 engine.
void ship(std::vector<uint8_t>& region) {
    Canvas cv(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double cx = x - 15.5;
            double ax = std::fabs(cx);
            bool body = y >= 2 && y <= 28 && ax <= 1.5 + (y - 2) * 0.16;
            bool wing = y >= 14 && y <= 26 && ax <= 3 + (y - 14) * 1.05 && ax >= 2 && y >= 14 + (ax - 2) * 0.55;
            bool fin = y >= 22 && y <= 29 && ax >= 4 && ax <= 6;
            if (!(body || wing || fin)) continue;
            int v = cx < -0.5 ? 4 : cx > 0.5 ? 2 : 3;
            if (wing && !body) v = (y - 14) % 4 == 1 ? 7 : (cx < 0 ? 3 : 2);
            if (body && y >= 8 && y <= 13 && ax <= 1.5) v = (y == 9 && cx < 0) ? 6 : 5;
            if (body && y >= 26) v = 8;
            cv.at(x, y) = static_cast<uint8_t>(v);
        }
    // Outline where the shape meets transparency.
    Canvas out = cv;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (!cv.at(x, y)) {
                bool edge = false;
                for (int d = 0; d < 4; ++d) {
                    int nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
                    if (nx >= 0 && nx < 32 && ny >= 0 && ny < 32 && cv.at(nx, ny)) edge = true;
                }
                if (edge) out.at(x, y) = 1;
            }
    out.store(region, SPR_SHIP);
}

// Flame under the engine, 4 frames; colours 9 (white core) to 12 (red).
// Drawn as the left half of a flame centred on the tile's right edge: the
// ship's right column shows it mirrored, so the two meet under the engine.
void flame(std::vector<uint8_t>& region) {
    for (int f = 0; f < 4; ++f) {
        Canvas cv(16, 16);
        double len = 7 + 3 * std::sin(f * kPi / 2) + f % 2;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                double ax = std::fabs(x - 15.5);
                double wdt = 3.0 * (1.0 - y / len);
                if (y < len && ax <= wdt + 0.5) {
                    double r = ax / (wdt + 0.5) + y / len;
                    int v = 9 + static_cast<int>(r * 2.0);
                    cv.at(x, y) = static_cast<uint8_t>(v > 12 ? 12 : v);
                }
            }
        cv.store(region, SPR_FLAME + f);
    }
}

void shot(std::vector<uint8_t>& region) {
    Canvas cv(16, 16);
    for (int y = 1; y < 15; ++y)
        for (int x = 6; x < 10; ++x) {
            double ax = std::fabs(x - 7.5);
            int v = ax < 1 ? 9 : 10;
            if (y > 10) v = 11;
            cv.at(x, y) = static_cast<uint8_t>(v);
        }
    cv.store(region, SPR_SHOT);
}

// Stars: a cross of light that pulses over 8 frames. Colours 1 (core) to 4.
void stars(std::vector<uint8_t>& region, int base, double size) {
    for (int f = 0; f < 8; ++f) {
        Canvas cv(16, 16);
        double pulse = 0.6 + 0.4 * std::cos(f * kPi / 4);
        double arm = size * pulse;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                double dx = std::fabs(x - 7.5), dy = std::fabs(y - 7.5);
                double d = std::min(dx, dy) < 0.6 ? std::max(dx, dy) / arm : std::hypot(dx, dy) / (arm * 0.35);
                if (d < 1.0) cv.at(x, y) = static_cast<uint8_t>(1 + static_cast<int>(d * 4));
            }
        cv.store(region, base + f);
    }
}

// Embers: a glowing ball whose hot spot turns; colours 1 (hot) to 6.
void embers(std::vector<uint8_t>& region) {
    for (int f = 0; f < 8; ++f) {
        Canvas cv(16, 16);
        double a = f * kPi / 4;
        double hx = 7.5 + 2.0 * std::cos(a), hy = 7.5 + 2.0 * std::sin(a);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                double r = std::hypot(x - 7.5, y - 7.5);
                if (r > 6.5) continue;
                double h = std::hypot(x - hx, y - hy);
                int v = 1 + static_cast<int>(h / 2.0);
                if (r > 5.5) v = 6;
                cv.at(x, y) = static_cast<uint8_t>(v > 6 ? 6 : v);
            }
        cv.store(region, SPR_EMBER + f);
    }
}

// Burst: a ring that grows and fades over 8 frames; colours 1-6.
void burst(std::vector<uint8_t>& region) {
    for (int f = 0; f < 8; ++f) {
        Canvas cv(16, 16);
        double rad = 1.0 + f * 0.85;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                double r = std::hypot(x - 7.5, y - 7.5);
                double d = std::fabs(r - rad);
                if (d < 1.6 && ((x * 7 + y * 3 + f) % 5 != 0 || f < 3)) {
                    int v = 1 + f * 5 / 8 + static_cast<int>(d);
                    cv.at(x, y) = static_cast<uint8_t>(v > 6 ? 6 : v);
                }
            }
        cv.store(region, SPR_BURST + f);
    }
}

// Landscape: 128 pixels wide (8 sprite columns), 256 tall (16 tiles),
// repeating seamlessly. The ridge is a sum of sines whose periods divide
// 128. Colours: 1 snow, 2-3 faces lit from the left, 4-7 rock getting
// darker with depth in bands (they survive vertical zoom without
// shimmering), 8 the ridge line; the ground below stays colour 7.
void landscape(std::vector<uint8_t>& region, int base, double top, double amp, const double* harm, double rough,
               bool snow) {
    Canvas cv(128, 256);
    auto ridge = [&](double x) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v += harm[k] * std::sin(2 * kPi * (k + 1) * x / 128.0 + k * 1.7);
        v += rough * std::sin(2 * kPi * 8 * x / 128.0 + 0.5);
        return top + amp * v;
    };
    for (int x = 0; x < 128; ++x) {
        double r = ridge(x);
        double slope = (ridge(x + 4) - ridge(x - 4)) / 3.0;  // over a span, so lit faces are whole
        for (int y = 0; y < 256; ++y) {
            if (y < r) continue;
            double depth = (y - r) / (256.0 - r);
            int v;
            if (y < r + 2) v = 8;
            else if (snow && r < top - amp * 0.3 && y < r + 6 + 3 * std::sin(x * 0.9)) v = 1;
            else {
                int shade = 4 + static_cast<int>(depth * 4.0);
                if (slope > 0.3 && depth < 0.45) shade = depth < 0.2 ? 2 : 3;
                v = shade > 7 ? 7 : shade;
            }
            cv.at(x, y) = static_cast<uint8_t>(v);
        }
    }
    cv.store(region, base);
}

}  // namespace

std::vector<uint8_t> sprites_region() {
    std::vector<uint8_t> region(static_cast<size_t>(SPR_TILE_COUNT) * 128, 0);
    big_letters(region);
    ship(region);
    flame(region);
    shot(region);
    stars(region, SPR_STAR, 7.0);
    stars(region, SPR_STAR_SMALL, 3.5);
    embers(region);
    burst(region);
    const double far[3] = {0.55, 0.30, 0.15};
    const double near[3] = {0.35, 0.25, 0.20};
    landscape(region, SPR_MOUNTAIN, 90.0, 70.0, far, 0.10, true);
    landscape(region, SPR_HILLS, 150.0, 45.0, near, 0.03, false);
    return region;
}

void sprites_tile(const std::vector<uint8_t>& region, int tile, uint8_t px[256]) {
    sprite_decode(&region[static_cast<size_t>(tile) * 128], px);
}
