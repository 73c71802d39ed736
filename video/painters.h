// What the line renderer's units share (internal to video/): the sprite
// layer's band members, a fix line's banking, and the two painters.
// render_sprites.cpp keeps the sprite list and its bands, render.cpp the fix
// layer's columns and the palette stage; both paint with 128-bit vectors,
// and hand their rows, columns and colours to render_wide.cpp, which uses
// 256-bit ones, when the host has AVX2 (wide_painters).
#pragma once

#include <cstdint>

constexpr int kSpritesPerLine = 96;

// An entry that has a height, with its chain resolved: all that the scan
// needs from the shrink, y and x words.
struct LiveSprite {
    uint16_t map;      // entry * 64: its tile map in vram
    int16_t column;    // x 0-319, or x - 512 for 497-511 (drawn from the padding)
    uint16_t top;      // raster line of its first row, 0-511
    uint16_t lines;    // lines covered: min(height, 32) * 16
    uint16_t zoom_row; // vertical zoom * 256: its row of zoom_table
    uint8_t zoom;      // vertical zoom
    uint8_t tall;      // 1 for a height of 33-63 tiles
    uint8_t shrink;    // horizontal shrink, 0-15
    uint8_t hidden;    // x 320-496: counts towards the limit, draws nothing
    uint8_t follows;   // chained to the entry just before it in the same list:
                       // the same top, lines and zoom, so the same rows
};

// A band's copy of a live entry, with the set-up of the tile map slot it
// showed last: a slot stays in view for 16 lines at full zoom, so its tile
// and attribute words are read and decoded once for all of them. `key` is
// the slot and the set-up generation it was made in (kNoSetUp: none yet;
// hidden entries never get one, so they always take the slow path).
struct BandSprite {
    LiveSprite e;
    uint32_t key;
    // The key again when the row is drawn whole, the common case, which
    // then passes one test: with kFlippedKey added for a flipped row; else
    // kNoSetUp.
    uint32_t whole_key;
    uint32_t base;         // palette * 16, in both halves
    uint8_t vflip;         // 0, or 0xF0 to mirror the tile row's offset
    uint8_t shape;         // horizontal flip << 4 | shrink
    // For the head of a chain, the members right after it that follow it
    // (and so show the same rows); 0 for any other.
    uint16_t followers;
    const uint8_t* tile;   // the decoded tile
};

constexpr uint32_t kNoSetUp = ~0u;
constexpr uint32_t kFlippedKey = 0x80000000u;
constexpr int kSlotBits = 5;
// Generations wrap before their keys reach kFlippedKey, and one short of
// that, so that no key with kFlippedKey added is kNoSetUp.
constexpr uint32_t kLastGeneration = (kFlippedKey >> kSlotBits) - 2;

// What a fix line's tile numbers get added: by scheme 1 the row's bank,
// by scheme 2 each column's bits of the bank words.
struct FixBanking {
    uint32_t scheme;         // 0 none, 1 or 2
    uint32_t row_add;        // scheme 1
    const uint16_t* words;   // scheme 2: the line's first bank word
};

// Set when the 256-bit painters are in use (render_use_wide_painters).
extern bool wide_painters;

// One line of a band painted with 256-bit vectors; `counted` when the band
// has more members than a line may draw.
void sprite_band_line_wide(bool counted, BandSprite* members, int member_count, uint32_t line, uint32_t generation_key,
                           uint16_t* indices);
// The fix columns set in `columns` painted with 256-bit vectors.
void fix_columns_wide(uint64_t columns, const uint16_t* map, const uint8_t* row_pixels, const FixBanking& banking,
                      uint16_t* indices);
// The palette stage with 256-bit vectors: the colours of indices[0..319]
// into row[0..319], the backdrop colour into each block of 16 columns
// whose bit in `drawn` is clear.
void palette_row_wide(const uint16_t* indices, const uint32_t* bank, uint32_t drawn, uint32_t* row);
