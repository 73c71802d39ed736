// The board's two tile formats, in both directions.
//
// Fix tiles: 8 x 8 pixels of 4 bits in 32 bytes, in column pairs: pixels
// 0-1 of row r in byte 16 + r, 2-3 in 24 + r, 4-5 in r, 6-7 in 8 + r, the
// left pixel of each pair in the low nibble.
// Sprite tiles: 16 x 16 pixels in 128 bytes of the interleaved C ROM
// region (even bytes from the first file of a pair, odd from the second):
// row j's pixels 8-15 in bytes 4j..4j+3, pixels 0-7 in 64+4j..64+4j+3;
// pixel k of a half takes bit k of each byte, value bits 0, 2, 1, 3 from
// bytes 0, 1, 2, 3.
#pragma once

#include <cstdint>
#include <vector>

void fix_encode(const uint8_t px[64], uint8_t out[32]);
void fix_decode(const uint8_t in[32], uint8_t px[64]);
void sprite_encode(const uint8_t px[256], uint8_t out[128]);
void sprite_decode(const uint8_t in[128], uint8_t px[256]);
// Splits an interleaved C ROM region into its two files.
void crom_split(const std::vector<uint8_t>& region, std::vector<uint8_t>& first, std::vector<uint8_t>& second);
