// The two fix tile ROMs of our set, 4,096 tiles (128 KB) each, in the
// tile numbering of testroms/demo/layout.h: ASCII characters at their
// codes, frame pieces from 0x100.
//
// System font ("sfix.sfix"): ink colour 1 with a colour-2 drop shadow.
// Cartridge font (the demo's S ROM): ink shaded top to bottom in colours
// 1-3 with a colour-4 shadow, plus tall 8 x 16 digits.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> fixrom_system();
std::vector<uint8_t> fixrom_cartridge();
// Pixels of one tile of a fix ROM image.
void fixrom_tile(const std::vector<uint8_t>& rom, int tile, uint8_t px[64]);
