/* Where things lie in the demo's tile ROMs and sample ROM. Shared by the
 * generators that draw them and the 68000 and Z80 programs that use them,
 * so it is plain C with defines only. */
#ifndef DEMO_LAYOUT_H
#define DEMO_LAYOUT_H

/* Fix tiles (system and cartridge fonts alike). */
#define FIX_BLANK 0x000          /* all transparent */
#define FIX_FRAME 0x100          /* 8 frame pieces: TL, T, TR, L, R, BL, B, BR */
#define FIX_SOLID 0x108          /* filled with colour 3 */
#define FIX_BIGDIGIT 0x200       /* cartridge only: digit d top half at +2d, bottom at +2d+1 */

/* Sprite tiles. Animated runs start at multiples of their length, since
 * auto-animation replaces the low bits of the tile number. */
#define SPR_BLANK 0x000
#define SPR_BIGFONT 0x010        /* letter L: + 4 * (L - 'A') + 2 * column + row */
#define SPR_SHIP 0x080           /* + 2 * column + row, 32 x 32 */
#define SPR_FLAME 0x084          /* 4 frames */
#define SPR_SHOT 0x088
#define SPR_STAR 0x090           /* 8 frames */
#define SPR_STAR_SMALL 0x098     /* 8 frames */
#define SPR_EMBER 0x0A0          /* 8 frames */
#define SPR_BURST 0x0A8          /* 8 frames */
#define SPR_MOUNTAIN 0x100       /* column c (0-7): + 16 * c + slot */
#define SPR_HILLS 0x180          /* column c (0-7): + 16 * c + slot */
#define SPR_TILE_COUNT 0x800     /* tiles in the C ROM pair */

/* Samples in the V ROM, in 256-byte units (start, end inclusive). */
#define V_UNIT 256
#define V_KICK 0x0000
#define V_SNARE 0x0010
#define V_HAT 0x0020
#define V_ZAP 0x0030
#define V_CHOIR 0x0040           /* ADPCM-B */
#define V_ROM_SIZE 0x80000

#endif
