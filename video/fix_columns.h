// The fix layer's columns of one line, written once for both painters:
// each painter's unit includes it in an unnamed namespace, so that each
// compiles its own copy for its own instruction set, and instantiates
// draw_fix_columns with its `Blend`, whose eight() composes a column's
// eight pixels over the buffer.
//
// Include after video/painters.h and video/tiles.h.
#pragma once

namespace {

// The 16 fix palettes' first indices, each in all eight lanes.
struct alignas(16) FixBases {
    uint16_t lanes[16][8];
};
constexpr FixBases make_fix_bases() {
    FixBases t{};
    for (int p = 0; p < 16; ++p)
        for (auto& lane : t.lanes[p]) lane = static_cast<uint16_t>(p << 4);
    return t;
}
constexpr FixBases fix_bases = make_fix_bases();

// Scheme 2: six columns share one word, two bits each from the top.
inline uint32_t fix_scheme2_add(const uint16_t* words, uint32_t c) {
    return (((words[(c / 6) * 32] >> (10 - 2 * (c % 6))) & 3u) ^ 3u) << 12;
}

// Calls f with the banking's per-column addition as a function of its own,
// so that the common unbanked loop carries no bank arithmetic.
template <typename F>
inline void with_fix_bank_add(const FixBanking& banking, F f) {
    if (banking.scheme == 1) {
        f([add = banking.row_add](uint32_t) { return add; });
    } else if (banking.scheme == 2) {
        f([words = banking.words](uint32_t c) { return fix_scheme2_add(words, c); });
    } else {
        f([](uint32_t) { return 0u; });
    }
}

template <typename Blend>
inline void draw_fix_columns(uint64_t columns, const uint16_t* map, const uint8_t* row_pixels, const FixBanking& banking,
                             uint16_t* indices) {
    with_fix_bank_add(banking, [&](auto bank_add) {
        for (uint64_t left = columns; left != 0; left &= left - 1) {
            const uint32_t c = static_cast<uint32_t>(__builtin_ctzll(left));
            const uint32_t entry = map[c * 32];
            const uint32_t tile = (entry & 0xFFF) + bank_add(c);
            Blend::eight(indices + c * 8, row_pixels + tile * kFixTileBytes, fix_bases.lanes[entry >> 12]);
        }
    });
}

}  // namespace
