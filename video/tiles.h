// Pre-decoded graphics: every tile is unpacked once at start-up into one
// byte per pixel (0-15, 0 transparent), rows left to right, so the renderer
// does byte loads only.
//
// Sprite tiles are 16 x 16 (256 bytes). The C ROM holds each row as two
// 4-byte bitplane groups (bytes 64-127 of the 128-byte tile are the left
// half, 0-63 the right); plane order in a group is 0, 2, 1, 3. The tile
// count is rounded up to a power of two so that any 20-bit tile number can
// be folded in with one AND; padding tiles are blank.
//
// Fix tiles are 8 x 8 (64 bytes) from 32-byte packed-nibble tiles whose
// columns are stored in pairs at byte offsets 16, 24, 0, 8.
//
// zoom_table is the board's vertical shrink ROM: byte [zoom * 256 + line]
// gives the tile slot (bits 4-7) and row (bits 0-3) shown at that line.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSpriteTileBytes = 256;
constexpr size_t kFixTileBytes = 64;
constexpr size_t kSysFixRomBytes = 131072;
constexpr size_t kSysFixTiles = kSysFixRomBytes / 32;
constexpr size_t kZoomTableBytes = 65536;

extern uint8_t* sprite_tiles;
extern uint32_t sprite_tile_mask;   // decoded tile count - 1
extern uint8_t* fix_tiles;          // cartridge fix tiles
extern uint64_t fix_tile_count;     // S ROM size / 32
extern uint8_t* sysfix_tiles;       // 4,096 system fix tiles
extern uint32_t fix_source;         // 1 system, 0 cartridge
extern uint32_t fix_bank_type;      // 0 none, 1 or 2
extern uint32_t fix_banking;        // scheme in use: type set and S ROM > 128 KB
extern uint8_t zoom_table[kZoomTableBytes];

// Returns a new buffer of size / 32 decoded tiles (malloc'd, never null on
// success even for no tiles), or null when allocation fails.
uint8_t* decode_fix_tiles(const uint8_t* image, size_t size);
// Replaces sprite_tiles and sprite_tile_mask. Returns 0, or -1 when the
// buffer cannot be allocated (sprite_tiles is then null).
int decode_sprite_tiles(const uint8_t* image, size_t size);
