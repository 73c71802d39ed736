// The vertical zoom table ("000-lo.lo", 64 KB). Byte [z * 256 + u] tells
// which tile slot (bits 4-7) and tile row (bits 0-3) line u of the upper
// half of a sprite shows at vertical zoom z. Zoom z draws the 256 source
// lines of 16 tiles in z + 1 lines, each line taking the source line at
// the centre of its share, so slots and rows are spread evenly and every
// line of a full-size sprite (z = 255) is its own source line. Lines
// beyond z repeat the last source line (slot 15, row 15): a zoomed
// column taller than its picture keeps its bottom colour instead of
// wrapping to its top.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> zoom_table_build();
