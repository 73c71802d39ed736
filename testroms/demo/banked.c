/* Code and data that live in the program ROM's switched banks. The
 * window at 0x200000 shows bank 0 (code) while the game runs; bank 1
 * (data: palettes and the sine table) is switched in only while
 * demo_init copies it out. */
#include "banked.h"

#include "colours.h"
#include "layout.h"

/* ---------------------------------------------------------- bank 1 data */

/* Palettes by number; the night set (bank 1 of palette RAM) follows the
 * day set. Colour 0 is transparent. */
const u16 palette_table[PALETTE_SETS][PALETTE_COUNT][16] BANK1_DATA = {
    {
        PAL_FIX_WHITE,
        PAL_FIX_GOLD,
        PAL_FIX_RED,
        PAL_FIX_GREEN,
        /* 16-18 stars: white-blue, gold, pink */
        {0, RGB(31, 31, 31), RGB(22, 26, 31), RGB(12, 16, 28), RGB(6, 8, 18)},
        {0, RGB(31, 31, 26), RGB(31, 28, 14), RGB(26, 20, 6), RGB(14, 10, 2)},
        {0, RGB(31, 28, 31), RGB(31, 18, 26), RGB(24, 8, 18), RGB(12, 4, 10)},
        PAL_TITLE_DAY,
        PAL_SHIP_1,
        PAL_SHIP_2,
        /* 26 shots */
        {0, 0, 0, 0, 0, 0, 0, 0, 0, RGB(31, 31, 31), RGB(20, 31, 31), RGB(6, 20, 31)},
        /* 27 embers: hot core to dark red */
        {0, RGB(31, 31, 24), RGB(31, 27, 8), RGB(31, 19, 3), RGB(28, 11, 2), RGB(22, 5, 2), RGB(12, 2, 2)},
        /* 28 bursts */
        {0, RGB(31, 31, 31), RGB(31, 31, 18), RGB(31, 24, 6), RGB(30, 14, 4), RGB(22, 6, 4), RGB(10, 4, 6)},
        /* 30 far mountains at dusk: snow, lit rock, rock into shadow, ridge */
        {0, RGB(31, 29, 30), RGB(26, 16, 20), RGB(22, 13, 18), RGB(17, 10, 19), RGB(13, 8, 17), RGB(10, 6, 14),
         RGB(7, 4, 11), RGB(31, 20, 16)},
        /* 31 near hills */
        PAL_HILLS_DAY,
    },
    {
        /* night: the same text, cooler stars, an icy title, a moonlit land */
        PAL_FIX_WHITE,
        PAL_FIX_GOLD,
        PAL_FIX_RED,
        PAL_FIX_GREEN,
        {0, RGB(31, 31, 31), RGB(26, 28, 31), RGB(16, 20, 31), RGB(8, 10, 22)},
        {0, RGB(31, 31, 28), RGB(31, 30, 18), RGB(28, 24, 10), RGB(16, 12, 4)},
        {0, RGB(31, 30, 31), RGB(31, 22, 28), RGB(26, 12, 22), RGB(14, 6, 12)},
        PAL_TITLE_NIGHT,
        PAL_SHIP_1,
        PAL_SHIP_2,
        {0, 0, 0, 0, 0, 0, 0, 0, 0, RGB(31, 31, 31), RGB(20, 31, 31), RGB(6, 20, 31)},
        {0, RGB(31, 31, 24), RGB(31, 27, 8), RGB(31, 19, 3), RGB(28, 11, 2), RGB(22, 5, 2), RGB(12, 2, 2)},
        {0, RGB(31, 31, 31), RGB(31, 31, 18), RGB(31, 24, 6), RGB(30, 14, 4), RGB(22, 6, 4), RGB(10, 4, 6)},
        {0, RGB(24, 28, 31), RGB(10, 12, 20), RGB(8, 10, 18), RGB(6, 8, 15), RGB(5, 6, 12), RGB(4, 5, 10),
         RGB(3, 3, 8), RGB(16, 20, 28)},
        PAL_HILLS_NIGHT,
    },
};

/* Where each entry of palette_table goes. */
const u8 palette_numbers[PALETTE_COUNT] BANK1_DATA = {0, 1, 2, 3, 16, 17, 18, 20, 24, 25, 26, 27, 28, 30, 31};

/* sin(i * 2 pi / 256) * 127. */
const s8 sine_table[256] BANK1_DATA = {
    0,    3,    6,    9,    12,   15,   18,   21,   24,   27,   30,   33,   36,   39,   42,   45,   48,   51,   54,
    57,   59,   62,   65,   67,   70,   73,   75,   78,   80,   82,   85,   87,   89,   91,   94,   96,   98,   100,
    102,  103,  105,  107,  108,  110,  112,  113,  114,  116,  117,  118,  119,  120,  121,  122,  123,  123,  124,
    125,  125,  126,  126,  126,  126,  126,  127,  126,  126,  126,  126,  126,  125,  125,  124,  123,  123,  122,
    121,  120,  119,  118,  117,  116,  114,  113,  112,  110,  108,  107,  105,  103,  102,  100,  98,   96,   94,
    91,   89,   87,   85,   82,   80,   78,   75,   73,   70,   67,   65,   62,   59,   57,   54,   51,   48,   45,
    42,   39,   36,   33,   30,   27,   24,   21,   18,   15,   12,   9,    6,    3,    0,    -3,   -6,   -9,   -12,
    -15,  -18,  -21,  -24,  -27,  -30,  -33,  -36,  -39,  -42,  -45,  -48,  -51,  -54,  -57,  -59,  -62,  -65,  -67,
    -70,  -73,  -75,  -78,  -80,  -82,  -85,  -87,  -89,  -91,  -94,  -96,  -98,  -100, -102, -103, -105, -107, -108,
    -110, -112, -113, -114, -116, -117, -118, -119, -120, -121, -122, -123, -123, -124, -125, -125, -126, -126, -126,
    -126, -126, -127, -126, -126, -126, -126, -126, -125, -125, -124, -123, -123, -122, -121, -120, -119, -118, -117,
    -116, -114, -113, -112, -110, -108, -107, -105, -103, -102, -100, -98,  -96,  -94,  -91,  -89,  -87,  -85,  -82,
    -80,  -78,  -75,  -73,  -70,  -67,  -65,  -62,  -59,  -57,  -54,  -51,  -48,  -45,  -42,  -39,  -36,  -33,  -30,
    -27,  -24,  -21,  -18,  -15,  -12,  -9,   -6,   -3};

/* ---------------------------------------------------------- bank 0 code */

/* The two landscape layers: every column's shrink and x word, and the
 * head's y word, from the scroll positions and the vertical zoom. The
 * columns are chained, so only the head carries a position. */
BANK0_CODE void landscape_update(u16 scroll_far, u16 scroll_near, u16 zoom_far, u16 zoom_near) {
    u16 i;
    u16 top, height;
    /* Far range: columns 12 pixels wide (shrink 11); the picture's zoom + 1
     * lines end at row 200, its last line repeats down to the bottom. */
    top = 200 - zoom_far;
    height = (224 - top) / 16 + 2;
    shadow_y[SPRI_FAR] = sprite_y_word(top, height);
    shadow_x[SPRI_FAR] = (u16)(((512 - (scroll_far % 96)) & 0x1FF) << 7);
    for (i = 0; i < FAR_COLUMNS; ++i) {
        shadow_shrink[SPRI_FAR + i] = (u16)((11 << 8) | zoom_far);
        if (i) shadow_y[SPRI_FAR + i] = 0x40;
    }
    /* Near hills: full-width columns ending below the picture. */
    top = 240 - zoom_near;
    height = (224 - top) / 16 + 2;
    shadow_y[SPRI_NEAR] = sprite_y_word(top, height);
    shadow_x[SPRI_NEAR] = (u16)(((512 - (scroll_near % 128)) & 0x1FF) << 7);
    for (i = 0; i < NEAR_COLUMNS; ++i) {
        shadow_shrink[SPRI_NEAR + i] = (u16)((15 << 8) | zoom_near);
        if (i) shadow_y[SPRI_NEAR + i] = 0x40;
    }
}

/* Stars drift left at their layer's speed and wrap round. */
BANK0_CODE void stars_update(Star* stars, u16 count) {
    u16 i;
    for (i = 0; i < count; ++i) {
        Star* s = &stars[i];
        s->x -= s->speed;
        if (s->x < -(16 << 4)) s->x += (336 + 16) << 4;
        shadow_x[SPRI_STARS + i] = (u16)((((s->x >> 4) + 512) & 0x1FF) << 7);
    }
}
