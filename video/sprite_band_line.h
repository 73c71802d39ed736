// The scan of one band line, written once for both row painters: each
// painter's unit includes it in an unnamed namespace, so that each compiles
// its own copy for its own instruction set, and instantiates it with its
// `Rows`, a record of three functions: plain (a whole unflipped row),
// flipped (a whole flipped row) and row (any row).
//
// Include after video/painters.h, video/tiles.h and video/vram.h.
#pragma once

namespace {

// The zoom table's slot (bits 4-8) and tile row (bits 0-3) that a sprite
// shows s lines below its top. The lower half (offsets 256-511) reads the
// table upwards from its end and mirrors what it finds: 255 - u, 31 - slot,
// 15 - row, each an exclusive or for values in range.
inline uint32_t shown_slot_row(const LiveSprite& e, uint32_t s) {
    uint32_t lower = s >> 8;
    uint32_t u = (s ^ (0u - lower)) & 0xFF;
    if (e.tall) [[unlikely]] {
        // Tall sprites repeat the zoomed top half and its mirror image.
        const uint32_t zoom = e.zoom;
        u %= 2 * zoom + 2;
        if (u > zoom) {
            u = 2 * zoom + 1 - u;
            lower ^= 1;
        }
    }
    return zoom_table[e.zoom_row + u] ^ ((0u - lower) & 0x1FF);
}

// Reads and decodes the tile map words of the key's slot into the member.
__attribute__((noinline)) void set_up_slot(BandSprite& m, uint32_t key) {
    const uint32_t map_index = m.e.map + (key & ((1u << kSlotBits) - 1)) * 2;
    const uint32_t attr = vram[map_index + 1];
    uint32_t tile = vram[map_index] | (attr & 0xF0) << 12;
    if (attr & 0xC) {
        // Auto-animation: bit 3 puts the counter in the low 3 bits, else
        // bit 2 in the low 2.
        const uint32_t anim_bits = (attr & 8) ? 7 : 3;
        tile = (tile & ~anim_bits) | (anim_counter & anim_bits);
    }
    tile &= sprite_tile_mask;
    m.key = key;
    m.vflip = (attr & 2) ? 0xF0 : 0;
    m.shape = static_cast<uint8_t>((attr & 1) << 4 | m.e.shrink);
    m.whole_key = m.e.shrink != 15 ? kNoSetUp : (attr & 1) ? key | kFlippedKey : key;
    m.base = ((attr >> 8) << 4) * 0x10001u;
    m.tile = sprite_tiles + static_cast<size_t>(tile) * kSpriteTileBytes;
}

// One line of a band, a chain at a time: a head's rows are those of its
// followers. With no more than 96 members, no line of the band can reach
// the 97th sprite, and the count is left out.
template <bool kCounted, typename Rows>
inline void draw_band_line(BandSprite* members, int member_count, uint32_t line, uint32_t generation_key,
                           uint16_t* indices) {
    int found = 0;
    const BandSprite* const last = members + member_count;
    for (BandSprite* m = members; m != last;) {
        const LiveSprite& head = m->e;
        BandSprite* const chain_end = m + 1 + m->followers;
        // Offset of the line below the sprite's top, modulo the 512-line
        // space; the sprite covers the line exactly when it is below lines.
        const uint32_t s = (line - head.top) & 0x1FF;
        if (s >= head.lines) {
            m = chain_end;
            continue;
        }
        const uint32_t slot_row = shown_slot_row(head, s);
        const uint32_t key = generation_key | slot_row >> 4;
        const uint32_t row_offset = (slot_row & 15) * 16;
        for (; m != chain_end; ++m) {
            if (kCounted && ++found > kSpritesPerLine) return;
            if (m->whole_key == key) {
                Rows::plain(m->tile + (row_offset ^ m->vflip), indices + m->e.column, m->base);
                continue;
            }
            if (m->whole_key == (key | kFlippedKey)) {
                Rows::flipped(m->tile + (row_offset ^ m->vflip), indices + m->e.column, m->base);
                continue;
            }
            if (m->key != key) {
                if (m->e.hidden) continue;
                set_up_slot(*m, key);
            }
            Rows::row(m->tile + (row_offset ^ m->vflip), indices + m->e.column, m->shape, m->base);
        }
    }
}

}  // namespace
