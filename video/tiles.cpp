/*
 * Turns graphics ROM images into the one-byte-per-pixel buffers the painters read, and owns those
 * buffers. video_init is the entry point: it decodes the sprite, cartridge fix and system fix
 * tiles, copies the zoom table and fills the palette with one colour. Each decode replaces a
 * global buffer, and the renderer is told so that it drops what it derived from the old one.
 */
#include "video/tiles.h"

#include <cstdlib>
#include <cstring>

#include "video/palette.h"
#include "video/render.h"

uint8_t* sprite_tiles;
uint32_t sprite_tile_mask;
uint8_t* fix_tiles;
uint64_t fix_tile_count;
uint8_t* sysfix_tiles;
uint32_t fix_source = 1;
uint32_t fix_bank_type;
uint32_t fix_banking;
uint8_t zoom_table[kZoomTableBytes];

uint8_t* decode_fix_tiles(const uint8_t* image, size_t size) {
    size_t count = size / 32;
    // At least one tile's worth so that success is never a null pointer.
    uint8_t* out = static_cast<uint8_t*>(std::malloc((count ? count : 1) * kFixTileBytes));
    if (!out) return nullptr;
    // Byte offsets in the source tile of the column pairs 0-1, 2-3, 4-5, 6-7.
    static constexpr int kPairOffset[4] = {16, 24, 0, 8};
    for (size_t t = 0; t < count; ++t) {
        const uint8_t* src = image + t * 32;
        uint8_t* dst = out + t * kFixTileBytes;
        for (int r = 0; r < 8; ++r) {
            for (int p = 0; p < 4; ++p) {
                uint8_t b = src[kPairOffset[p] + r];
                // The low nibble is the left pixel: in row 0, a byte 0x21 at source offset 16
                // gives pixel 0 the value 1 and pixel 1 the value 2.
                dst[r * 8 + p * 2] = b & 0xF;
                dst[r * 8 + p * 2 + 1] = b >> 4;
            }
        }
    }
    return out;
}

namespace {

// One 8-pixel half row from its four plane bytes (stored as planes 0, 2, 1, 3).
void decode_half_row(const uint8_t* planes, uint8_t* dst) {
    for (int k = 0; k < 8; ++k) {
        // Bit 0 of each plane byte is the leftmost pixel. Bytes 1, 0, 1, 0 make pixel 0 equal to
        // 3, since the third byte supplies bit 1.
        dst[k] = static_cast<uint8_t>(((planes[0] >> k) & 1) | ((planes[2] >> k) & 1) << 1 |
                                      ((planes[1] >> k) & 1) << 2 | ((planes[3] >> k) & 1) << 3);
    }
}

}  // namespace

int decode_sprite_tiles(const uint8_t* image, size_t size) {
    std::free(sprite_tiles);
    size_t source_tiles = size / 128;
    // Three source tiles give count 4 and mask 3, so tile number 5 shows tile 1. An empty image
    // still gets one blank tile, with mask 0.
    size_t count = 1;
    while (count < source_tiles) count *= 2;
    sprite_tiles = static_cast<uint8_t*>(std::calloc(count, kSpriteTileBytes));
    if (!sprite_tiles) {
        sprite_tile_mask = 0;
        // Needed on failure too: band sprites keep pointers into the buffer freed above.
        render_tile_maps_changed();
        return -1;
    }
    for (size_t i = 0; i < source_tiles; ++i) {
        const uint8_t* src = image + i * 128;
        uint8_t* dst = sprite_tiles + i * kSpriteTileBytes;
        for (int j = 0; j < 16; ++j) {
            decode_half_row(src + 64 + 4 * j, dst + 16 * j);
            decode_half_row(src + 4 * j, dst + 16 * j + 8);
        }
    }
    sprite_tile_mask = static_cast<uint32_t>(count - 1);
    render_tile_maps_changed();
    return 0;
}

int video_init(const uint8_t* crom, size_t crom_size, const uint8_t* srom, size_t srom_size,
               const uint8_t* sfix, const uint8_t* zoom_rom, uint32_t bank_type) {
    // A failure here is only remembered, so the remaining tables are still set up before -1 is
    // returned.
    int result = decode_sprite_tiles(crom, crom_size);
    std::free(fix_tiles);
    fix_tiles = decode_fix_tiles(srom, srom_size);
    // Without a buffer the cartridge layer has no tiles to draw.
    fix_tile_count = fix_tiles ? srom_size / 32 : 0;
    std::free(sysfix_tiles);
    sysfix_tiles = decode_fix_tiles(sfix, kSysFixRomBytes);
    if (!fix_tiles || !sysfix_tiles) result = -1;
    fix_bank_type = bank_type;
    // An S ROM of exactly 131072 bytes leaves banking off, whatever its type.
    fix_banking = (bank_type != 0 && srom_size > kSysFixRomBytes) ? 1 : 0;
    std::memcpy(zoom_table, zoom_rom, kZoomTableBytes);
    render_fix_changed();
    uint32_t blank = palette_to_argb(0);
    for (auto& bank : palette_argb)
        for (auto& c : bank) c = blank;
    return result;
}

void video_select_fix(uint32_t value) {
    if (value != fix_source) render_fix_changed();
    fix_source = value;
}

void video_free() {
    std::free(sprite_tiles);
    std::free(fix_tiles);
    std::free(sysfix_tiles);
    // Null pointers make a second call, or a later video_init, free nothing twice.
    sprite_tiles = nullptr;
    fix_tiles = nullptr;
    sysfix_tiles = nullptr;
    sprite_tile_mask = 0;
    fix_tile_count = 0;
}
