/* Colours of the demo that its tests look for in the pictures, shared by
 * the 68000 program (banked.c) and the host tests. Plain C. */
#ifndef DEMO_COLOURS_H
#define DEMO_COLOURS_H

/* Colour word from 5-bit components: the low bit of each goes to bits
 * 14-12, the upper four to the nibbles. */
#define RGB(r, g, b)                                                                                          \
    ((unsigned short)((((r) & 1) << 14) | (((g) & 1) << 13) | (((b) & 1) << 12) | (((r) >> 1) << 8) |      \
                      (((g) >> 1) << 4) | ((b) >> 1)))

/* Fix palettes 0-3: ink shaded over colours 1-3, shadow colour 4. */
#define PAL_FIX_WHITE {0, RGB(31, 31, 31), RGB(24, 27, 31), RGB(16, 20, 28), RGB(1, 1, 4)}
#define PAL_FIX_GOLD {0, RGB(31, 31, 20), RGB(31, 25, 6), RGB(29, 16, 2), RGB(4, 1, 0)}
#define PAL_FIX_RED {0, RGB(31, 22, 22), RGB(31, 10, 8), RGB(22, 2, 2), RGB(3, 0, 0)}
#define PAL_FIX_GREEN {0, RGB(22, 31, 24), RGB(10, 29, 16), RGB(2, 20, 10), RGB(0, 3, 1)}

/* Palette 20, the title: fire gradient 1-8, highlight 9, shade 10, outline 11. */
#define PAL_TITLE_DAY                                                                                          \
    {0, RGB(31, 31, 18), RGB(31, 29, 10), RGB(31, 25, 6), RGB(31, 21, 4), RGB(30, 16, 3), RGB(28, 12, 2),   \
     RGB(25, 8, 2), RGB(21, 5, 2), RGB(31, 31, 31), RGB(14, 3, 2), RGB(3, 1, 4)}
#define PAL_TITLE_NIGHT                                                                                        \
    {0, RGB(28, 31, 31), RGB(20, 31, 31), RGB(14, 28, 31), RGB(10, 24, 31), RGB(8, 19, 30), RGB(6, 15, 28), \
     RGB(5, 11, 25), RGB(4, 8, 21), RGB(31, 31, 31), RGB(3, 5, 14), RGB(1, 1, 4)}

/* Palettes 24 and 25, the ships: hull 1-8, flame 9-12. */
#define PAL_SHIP_1                                                                                             \
    {0, RGB(2, 3, 8), RGB(8, 14, 24), RGB(14, 20, 30), RGB(22, 27, 31), RGB(4, 24, 28), RGB(28, 31, 31),    \
     RGB(31, 28, 8), RGB(20, 20, 24), RGB(31, 31, 28), RGB(31, 28, 8), RGB(31, 16, 2), RGB(24, 4, 2)}
#define PAL_SHIP_2                                                                                             \
    {0, RGB(8, 2, 2), RGB(22, 6, 6), RGB(30, 12, 10), RGB(31, 22, 18), RGB(30, 26, 4), RGB(31, 31, 24),     \
     RGB(8, 28, 31), RGB(24, 20, 20), RGB(31, 31, 28), RGB(31, 28, 8), RGB(31, 16, 2), RGB(24, 4, 2)}

/* Palette 31, the near hills: day and night. */
#define PAL_HILLS_DAY                                                                                          \
    {0, RGB(24, 28, 20), RGB(12, 18, 10), RGB(10, 15, 9), RGB(7, 12, 8), RGB(5, 10, 7), RGB(4, 8, 6),        \
     RGB(3, 6, 5), RGB(20, 22, 10)}
#define PAL_HILLS_NIGHT                                                                                        \
    {0, RGB(14, 18, 20), RGB(5, 8, 10), RGB(4, 7, 9), RGB(3, 6, 8), RGB(3, 5, 7), RGB(2, 4, 6), RGB(2, 3, 5), \
     RGB(10, 14, 16)}

#endif
