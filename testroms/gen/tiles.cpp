/*
 * Packs pixels into the two tile formats, unpacks them, and deals region bytes out to two files.
 * Each encoder shares its byte mapping with its decoder, so a round trip returns the pixels cut to
 * four bits. Callers supply the tile buffers, and nothing is kept between calls.
 */
#include "testroms/gen/tiles.h"

#include <cstring>

namespace {
// Byte offset inside a fix tile of pixel column pair p (0-3) of row r.
int fix_byte(int p, int r) {
    static const int base[4] = {16, 24, 0, 8};
    return base[p] + r;
}
// Bytes of the four planes in bit-value order: value bit 0 from byte 0,
// bit 1 from byte 2, bit 2 from byte 1, bit 3 from byte 3.
const int kPlaneByte[4] = {0, 2, 1, 3};
}  // namespace

void fix_encode(const uint8_t px[64], uint8_t out[32]) {
    for (int r = 0; r < 8; ++r)
        for (int p = 0; p < 4; ++p)
            out[fix_byte(p, r)] = static_cast<uint8_t>((px[r * 8 + 2 * p] & 15) | ((px[r * 8 + 2 * p + 1] & 15) << 4));
}

void fix_decode(const uint8_t in[32], uint8_t px[64]) {
    for (int r = 0; r < 8; ++r)
        for (int p = 0; p < 4; ++p) {
            uint8_t b = in[fix_byte(p, r)];
            px[r * 8 + 2 * p] = b & 15;
            px[r * 8 + 2 * p + 1] = b >> 4;
        }
}

void sprite_encode(const uint8_t px[256], uint8_t out[128]) {
    // The loops only OR bits in, so stale bits would survive without this clear.
    std::memset(out, 0, 128);
    for (int j = 0; j < 16; ++j)
        for (int half = 0; half < 2; ++half) {
            // Row 2, pixel 3 with value 2: half 0 gives base 64 + 8 = 72, value bit 1 lives in
            // byte 74, and k = 3 sets mask 8 there.
            int base = (half == 0 ? 64 : 0) + 4 * j;
            for (int k = 0; k < 8; ++k) {
                uint8_t v = px[j * 16 + half * 8 + k] & 15;
                for (int bit = 0; bit < 4; ++bit)
                    if (v & (1 << bit)) out[base + kPlaneByte[bit]] |= static_cast<uint8_t>(1 << k);
            }
        }
}

void sprite_decode(const uint8_t in[128], uint8_t px[256]) {
    for (int j = 0; j < 16; ++j)
        for (int half = 0; half < 2; ++half) {
            int base = (half == 0 ? 64 : 0) + 4 * j;
            for (int k = 0; k < 8; ++k) {
                uint8_t v = 0;
                for (int bit = 0; bit < 4; ++bit)
                    if (in[base + kPlaneByte[bit]] & (1 << k)) v |= static_cast<uint8_t>(1 << bit);
                px[j * 16 + half * 8 + k] = v;
            }
        }
}

// Both outputs must be vectors other than region, since assign overwrites them before the copy. An
// odd last byte is dropped: 5 bytes give 2 and 2.
void crom_split(const std::vector<uint8_t>& region, std::vector<uint8_t>& first, std::vector<uint8_t>& second) {
    first.assign(region.size() / 2, 0);
    second.assign(region.size() / 2, 0);
    for (size_t i = 0; i + 1 < region.size(); i += 2) {
        first[i / 2] = region[i];
        second[i / 2] = region[i + 1];
    }
}
