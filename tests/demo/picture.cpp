/*
 * Loads a screenshot into packed 0xRRGGBB pixels and reads text back out of it by matching 8x8
 * cells against the font's glyphs. A caller loads a picture, turns palette words into a list of
 * ink colours, and passes both to the text reader. Pixels and inks are compared for exact
 * equality, so both must stay in the same packed form with no alpha.
 */
#include "tests/demo/picture.h"

#include <png.h>

#include <cstdio>

#include "testroms/gen/font.h"
#include "video/palette.h"

bool picture_load(const std::string& path, Picture& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    // The buffer size depends on img.format, so the format must be set first. `out` is written
    // only after both libpng calls succeed, so a failed load leaves it as it was.
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (size_t i = 0; i < out.px.size(); ++i)
        out.px[i] = (uint32_t(buf[3 * i]) << 16) | (uint32_t(buf[3 * i + 1]) << 8) | buf[3 * i + 2];
    return true;
}

uint32_t screen_colour(uint16_t word) { return palette_to_argb(word) & 0xFFFFFF; }

std::vector<uint32_t> screen_colours(const std::vector<uint16_t>& words, int from, int to) {
    std::vector<uint32_t> out;
    for (int i = from; i <= to && i < static_cast<int>(words.size()); ++i) out.push_back(screen_colour(words[i]));
    return out;
}

std::string picture_read_text(const Picture& p, int col, int row, int count, const std::vector<uint32_t>& ink) {
    static const char kChars[] = "0123456789:-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (int c = col; c < col + count; ++c) {
        int x0 = c * 8, y0 = row * 8 - 16;  // map row 2 is the picture's first
        bool mask[8][8] = {};
        bool any = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Map rows 0 and 1 give a negative y0 and read as blank; at() has no bounds check
                // of its own.
                if (x0 + x >= p.width || y0 + y < 0 || y0 + y >= p.height) continue;
                uint32_t v = p.at(x0 + x, y0 + y);
                for (uint32_t k : ink)
                    if (v == k) mask[y][x] = any = true;
            }
        if (!any) {
            text += ' ';
            continue;
        }
        // Text is drawn over the sprites, so every ink pixel of the glyph
        // must be there; a sprite of the same colour behind the text may
        // add a few pixels around it.
        char found = '?';
        // Starting at 5 with a strict comparison admits at most 4 stray pixels. If one glyph lies
        // inside another, both are complete, and the fuller one wins because it leaves fewer
        // strays; on a tie the earlier character in kChars stays.
        int fewest = 5;
        for (const char* ch = kChars; *ch; ++ch) {
            bool complete = true;
            int stray = 0;
            for (int y = 0; y < 8 && complete; ++y)
                for (int x = 0; x < 8; ++x) {
                    bool want = x >= 1 && x <= 5 && y <= 6 && font_pixel(*ch, x - 1, y);
                    if (want && !mask[y][x]) complete = false;
                    if (!want && mask[y][x]) ++stray;
                }
            if (complete && stray < fewest) {
                fewest = stray;
                found = *ch;
            }
        }
        text += found;
    }
    return text;
}
