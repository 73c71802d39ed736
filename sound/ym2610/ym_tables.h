// Fixed tables of the YM2610: the FM unit's two waveform ROMs, its detune
// and envelope-increment tables, and the ADPCM step tables. All are plain
// data so that the hot paths index them without computation.
#pragma once

#include <cstdint>

namespace ymfm {

// Quarter-wave log-sine ROM: attenuation of |sin| at phase (i + 0.5) * pi / 512,
// in units of 1/256 of a factor of two.
inline constexpr uint16_t fm_log_sine[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869,
    846, 825, 804, 785, 767, 749, 732, 717, 701, 687, 672, 659, 646, 633, 621, 609,
    598, 587, 576, 566, 556, 546, 536, 527, 518, 509, 501, 492, 484, 476, 468, 461,
    453, 446, 439, 432, 425, 418, 411, 405, 399, 392, 386, 380, 375, 369, 363, 358,
    352, 347, 341, 336, 331, 326, 321, 316, 311, 307, 302, 297, 293, 289, 284, 280,
    276, 271, 267, 263, 259, 255, 251, 248, 244, 240, 236, 233, 229, 226, 222, 219,
    215, 212, 209, 205, 202, 199, 196, 193, 190, 187, 184, 181, 178, 175, 172, 169,
    167, 164, 161, 159, 156, 153, 151, 148, 146, 143, 141, 138, 136, 134, 131, 129,
    127, 125, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96,
    94, 92, 91, 89, 87, 85, 83, 82, 80, 78, 77, 75, 74, 72, 70, 69,
    67, 66, 64, 63, 62, 60, 59, 57, 56, 55, 53, 52, 51, 49, 48, 47,
    46, 45, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 23, 22, 21, 20, 20, 19, 18, 17, 17,
    16, 15, 15, 14, 13, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7,
    7, 7, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2,
    2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};
// Exponent ROM: 10-bit mantissas of 2^(i/256) - 1.
inline constexpr uint16_t fm_exp[256] = {
    0, 3, 6, 8, 11, 14, 17, 20, 22, 25, 28, 31, 34, 37, 40, 42,
    45, 48, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90,
    93, 96, 99, 102, 105, 108, 111, 114, 117, 120, 123, 126, 130, 133, 136, 139,
    142, 145, 148, 152, 155, 158, 161, 164, 168, 171, 174, 177, 181, 184, 187, 190,
    194, 197, 200, 204, 207, 210, 214, 217, 220, 224, 227, 231, 234, 237, 241, 244,
    248, 251, 255, 258, 262, 265, 268, 272, 276, 279, 283, 286, 290, 293, 297, 300,
    304, 308, 311, 315, 318, 322, 326, 329, 333, 337, 340, 344, 348, 352, 355, 359,
    363, 367, 370, 374, 378, 382, 385, 389, 393, 397, 401, 405, 409, 412, 416, 420,
    424, 428, 432, 436, 440, 444, 448, 452, 456, 460, 464, 468, 472, 476, 480, 484,
    488, 492, 496, 501, 505, 509, 513, 517, 521, 526, 530, 534, 538, 542, 547, 551,
    555, 560, 564, 568, 572, 577, 581, 585, 590, 594, 599, 603, 607, 612, 616, 621,
    625, 630, 634, 639, 643, 648, 652, 657, 661, 666, 670, 675, 680, 684, 689, 693,
    698, 703, 708, 712, 717, 722, 726, 731, 736, 741, 745, 750, 755, 760, 765, 770,
    774, 779, 784, 789, 794, 799, 804, 809, 814, 819, 824, 829, 834, 839, 844, 849,
    854, 859, 864, 869, 874, 880, 885, 890, 895, 900, 906, 911, 916, 921, 927, 932,
    937, 942, 948, 953, 959, 964, 969, 975, 980, 986, 991, 996, 1002, 1007, 1013, 1018,
};

// An operator's output takes two lookups in tables made from the two ROMs.
// A 10-bit phase gives the quarter-wave log-sine value with the half-wave's
// sign in bit 13; adding the attenuation shifted to the sine's scale (4 * E, at
// most 4092, so the sum stays below bit 13) indexes the signed 14-bit
// output: (4 * (EX[255 - (T mod 256)] + 1024)) >> (T / 256) for T the low 13
// bits, negated when bit 13 is set.
inline constexpr auto fm_sine = [] {
    struct T { uint16_t v[1024]; } t{};
    for (int p = 0; p < 1024; p++) {
        const int j = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
        t.v[p] = uint16_t(fm_log_sine[j] | ((p & 0x200) ? 0x2000 : 0));
    }
    return t;
}();

static_assert(fm_log_sine[0] + 4 * 1023 < 0x2000, "sine value plus attenuation stays below the sign bit");
inline constexpr auto fm_out = [] {
    struct T { int16_t v[16384]; } t{};
    for (int i = 0; i < 8192; i++) {
        const int shift = i >> 8;
        const int v = shift >= 16 ? 0 : (4 * (fm_exp[255 - (i & 0xFF)] + 1024)) >> shift;
        t.v[i] = int16_t(v);
        t.v[8192 + i] = int16_t(-v);
    }
    return t;
}();

// Detune magnitudes by key code for DT = 1, 2, 3 (DT 0 is zero), in phase
// increment units before the multiple.
inline constexpr uint8_t fm_detune[32][3] = {
    {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {1, 2, 2}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3},
    {1, 2, 4}, {1, 3, 4}, {1, 3, 4}, {1, 3, 5}, {2, 4, 5}, {2, 4, 6}, {2, 4, 6}, {2, 5, 7},
    {2, 5, 8}, {3, 6, 8}, {3, 6, 9}, {3, 7, 10}, {4, 8, 11}, {4, 8, 12}, {4, 9, 13}, {5, 10, 14},
    {5, 11, 16}, {6, 12, 17}, {6, 13, 19}, {7, 14, 20}, {8, 16, 22}, {8, 16, 22}, {8, 16, 22}, {8, 16, 22},
};

// Envelope increment for rate R (0..63) at pattern position i (0..7).
inline constexpr auto fm_eg_inc = [] {
    struct T { uint8_t v[64][8]; } t{};
    const uint8_t low[4][8] = {
        {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
        {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    const uint8_t high[4][8] = {
        {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
        {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
    for (int r = 0; r < 64; r++) {
        for (int i = 0; i < 8; i++) {
            uint8_t d;
            if (r < 2) d = 0;
            else if (r < 6) d = low[0][i];
            else if (r < 8) d = low[2][i];
            else if (r < 48) d = low[r & 3][i];
            else if (r < 60) d = uint8_t(high[r & 3][i] << ((r - 48) >> 2));
            else d = 8;
            t.v[r][i] = d;
        }
    }
    return t;
}();

// ADPCM-A step sizes, floor(16 * 1.1^k).
inline constexpr uint16_t adpcm_a_steps[49] = {
    16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73,
    80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337,
    371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

inline constexpr int8_t adpcm_a_index_adjust[8] = {-1, -1, -1, -1, 2, 5, 7, 9};

// ADPCM-A decoding as one lookup per nibble: for step index k and nibble
// v (sign bit 3, magnitude bits 0-2), the difference to the accumulator,
// +-((2 * magnitude + 1) * step) / 8, and the next step index, k plus its
// adjustment held within 0..48.
inline constexpr auto adpcm_a_decode = [] {
    struct T {
        int16_t delta[49][16];
        uint8_t next[49][16];
    } t{};
    for (int k = 0; k < 49; k++) {
        for (int v = 0; v < 16; v++) {
            const int mag = v & 7;
            const int d = ((2 * mag + 1) * adpcm_a_steps[k]) >> 3;
            const int next = k + adpcm_a_index_adjust[mag];
            t.delta[k][v] = int16_t((v & 8) ? -d : d);
            t.next[k][v] = uint8_t(next < 0 ? 0 : (next > 48 ? 48 : next));
        }
    }
    return t;
}();

// ADPCM-B step-size adaptation factors in 1/64.
inline constexpr uint8_t adpcm_b_scale[8] = {57, 57, 57, 57, 77, 102, 128, 153};

// SSG DAC levels for the 32-step scale.
inline constexpr uint16_t ssg_levels[32] = {
    0, 32, 78, 141, 178, 222, 262, 306, 369, 441, 509, 585, 701, 836, 965, 1112,
    1334, 1595, 1853, 2146, 2576, 3081, 3576, 4135, 5000, 6006, 7023, 8155, 9963, 11976, 14132, 16382};

}  // namespace ymfm
