/* The switched banks' contents and the sprite numbers they share with
 * the fixed program. */
#ifndef DEMO_BANKED_H
#define DEMO_BANKED_H

#include "hw.h"

#define PALETTE_SETS 2
#define PALETTE_COUNT 15

/* Sprite numbers: later ones are drawn over earlier ones. */
#define SPRI_STARS 1
#define STAR_COUNT 40
/* A landscape layer scrolls by up to one period of its 8-column pattern
 * to the left, so its chain spans the 320-pixel picture plus that period:
 * 35 far columns of 12 pixels (period 96), 28 near ones of 16 (period 128). */
#define SPRI_FAR 48
#define FAR_COLUMNS 35
#define SPRI_NEAR 84
#define NEAR_COLUMNS 28
#define SPRI_TITLE 112
#define SPRI_SHIP 126 /* two columns per player */
#define SPRI_SHOT 132
#define SHOT_COUNT 16
#define SPRI_EMBER 150
#define EMBER_COUNT 8
#define SPRI_BURST 160
#define BURST_COUNT 8

typedef struct {
    s16 x;      /* 1/16 pixel */
    s16 speed;  /* 1/16 pixel per frame */
} Star;

extern const u16 palette_table[PALETTE_SETS][PALETTE_COUNT][16];
extern const u8 palette_numbers[PALETTE_COUNT];
extern const s8 sine_table[256];

void landscape_update(u16 scroll_far, u16 scroll_near, u16 zoom_far, u16 zoom_near);
void stars_update(Star* stars, u16 count);

/* y word for a sprite whose top is at screen row `row`, `height` tiles. */
static inline u16 sprite_y_word(s16 row, u16 height) {
    return (u16)((((0x200 - (row + 16)) & 0x1FF) << 7) | height);
}

#endif
