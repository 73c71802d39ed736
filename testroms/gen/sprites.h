// The demo's sprite tiles, drawn procedurally: big bevelled title letters,
// the ships with their engine flame, shots, twinkling stars, embers, a
// burst, and two ranges of landscape columns 16 tiles tall that tile
// seamlessly every 8 columns. Colour indices per tile set are listed in
// docs/demo.md; the 68000 program loads the matching palettes.
#pragma once

#include <cstdint>
#include <vector>

// The interleaved C ROM region, SPR_TILE_COUNT tiles of 128 bytes.
std::vector<uint8_t> sprites_region();
// Pixels of one tile of a region.
void sprites_tile(const std::vector<uint8_t>& region, int tile, uint8_t px[256]);
