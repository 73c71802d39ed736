/* Sky Duel: the demo game of our ROM set.
 *
 * Attract mode: a dusk landscape rises (vertical zoom), the title drops
 * in and bobs, stars twinkle (auto-animation) and drift in three layers,
 * the two ships fly a pattern, the sky is painted by the display timer in
 * bands of eight lines, and day turns to night by flipping palette banks.
 * A coin and a start begin a 12-second round: both ships (the second joins
 * with its own coin and start) shoot the falling embers for points. The
 * high score lives in backup RAM; the calendar clock's time is shown at
 * the bottom right. */
#include "banked.h"
#include "hw.h"
#include "layout.h"

/* A round is counted in frames, so it lasts 12 * 60 = 720 steps of the main loop. */
#define ROUND_SECONDS 12
#define FPS 60

enum State { ST_INTRO, ST_ATTRACT, ST_PLAY, ST_OVER };

typedef struct {
    s16 x, y;        /* screen position of the top left corner */
    u16 active;
    u16 cooldown;
    u32 score;
    u16 prev_joy;
} Ship;

typedef struct {
    s16 x, y;
    u16 active;
} Shot;

typedef struct {
    s16 x, y;       /* y in 1/4 pixel */
    s16 phase;
    u16 active;
} Ember;

typedef struct {
    s16 x, y;
    u16 age;        /* 0 = unused */
} Burst;

static u16 state;
/* Main loop steps since the last enter(). demo_main adds one before calling step_state, so a new
   state's first step sees 1, not 0. */
static u16 state_frames;
static u32 frame;
static u16 scroll_far, scroll_near;
static u16 zoom_far, zoom_near;
static u16 pal_bank;
/* One bit per ship: bit 0 for ships[0], bit 1 for ships[1]. demo_player_start sets the bits;
   begin_round and the play state consume and clear them. A bit set during the intro or the game
   over screen stays pending until attract mode runs. */
static u16 start_requests;
static u32 hi_score;
static u16 round_left;      /* frames */
static u16 clock_wait;
/* Vertical zoom of the title letters, from 0 (folded flat) to 255 (full height). */
static u16 title_zoom;
static u16 new_record;
static Ship ships[2];
static Shot shots[SHOT_COUNT];
static Ember embers[EMBER_COUNT];
static Burst bursts[BURST_COUNT];
static Star stars[STAR_COUNT];
/* sine_table can be read only while bank 1 is in the window, but sin8 runs with bank 0 there, so
   it needs this copy in work RAM. */
static s8 sine[256];        /* copied out of bank 1 */
static u32 rng; /* seeded by demo_init */

static const char title_text[] = "SKY DUEL";

/* ------------------------------------------------------------ helpers */

static void bank_select(u16 bank) { BANK_SELECT = (u8)bank; }

/* A linear congruential generator modulo 2^32. Its low bits repeat after short periods, so only
   the upper half is returned. */
static u16 random16(void) {
    rng = rng * 1103515245u + 12345u;
    return (u16)(rng >> 16);
}

/* A full turn is 256 steps, and the mask lets callers pass a growing angle. Angle 64 gives 127,
   192 gives -127, and 256 is 0 again. */
static s16 sin8(u16 angle) { return sine[angle & 255]; }

/* Each sprite owns 64 words of tile map, two per slot. Sprite 126, slot 2 starts at 126 * 64 + 4 =
   8068. The high byte of attr is the palette; 0x08 and 0x04 turn on eight- and four-frame
   auto-animation, and 0x01 mirrors the tile. */
static void set_tile(u16 sprite, u16 slot, u16 tile, u16 attr) {
    u16 w[2];
    w[0] = tile;
    w[1] = attr;
    fx_vram_write((u16)(sprite * 64 + slot * 2), w, 2);
}

/* A zero word means a height of no tiles. It also clears the chain bit 0x40, so the sprite no
   longer hangs on its left neighbour. */
static void hide_sprite(u16 sprite) { shadow_y[sprite] = 0; }

static void print(u16 col, u16 row, u16 palette, const char* text) {
    /* The fix map runs down the columns, 32 words each, so one step right adds 32. Column 2, row 2
       is 0x7000 + 64 + 2 = 0x7042. The palette number fills the top four bits of each map word. */
    fx_print((u16)(VRAM_FIX + col * 32 + row), (u16)(palette << 12), text);
}

/* Unsigned number, `digits` wide with leading zeros, into buf. */
static void format_number(char* buf, u32 value, u16 digits) {
    u16 i;
    /* Digits come out lowest first, so the buffer is filled from the right. Digits that don't fit
       are dropped: 1234567 at width 6 gives "234567". The buffer needs digits + 1 bytes, so the
       12-byte buffers of the callers allow at most 11 digits. */
    for (i = digits; i > 0; --i) {
        buf[i - 1] = (char)('0' + value % 10);
        value /= 10;
    }
    buf[digits] = 0;
}

static void print_number(u16 col, u16 row, u16 palette, u32 value, u16 digits) {
    char buf[12];
    format_number(buf, value, digits);
    print(col, row, palette, buf);
}

/* Tall digits of the cartridge font: two tiles each. */
static void print_big_number(u16 col, u16 row, u32 value, u16 digits) {
    char buf[12];
    u16 i;
    format_number(buf, value, digits);
    for (i = 0; i < digits; ++i) {
        u16 w[2];
        /* 0x1000 selects palette 1. For the digit 7 the halves are tiles 0x20E and 0x20F. */
        w[0] = (u16)(0x1000 | (FIX_BIGDIGIT + 2 * (buf[i] - '0')));
        w[1] = (u16)(w[0] + 1);
        /* Consecutive map words lie below each other, so one write of two words places both the
           top and the bottom half. */
        fx_vram_write((u16)(VRAM_FIX + (col + i) * 32 + row), w, 2);
    }
}

static void clear_row(u16 row, u16 from, u16 to) {
    u16 c;
    /* Clears columns from `from` up to but not including `to`. Neighbouring cells of a row are 32
       words apart, so each needs its own fill of one word. 0x0020 is the space character in
       palette 0. */
    for (c = from; c < to; ++c) fx_vram_fill((u16)(VRAM_FIX + c * 32 + row), 0x0020, 1);
}

/* ----------------------------------------------------------- palettes */

static void load_palettes(void) {
    u16 set, p, c;
    /* While bank 1 is in the window the bank 0 code is gone, so no BANK0_CODE function may be
       called before bank_select(0). */
    bank_select(1);
    for (set = 0; set < PALETTE_SETS; ++set) {
        /* Both palette banks appear at the same address. The latch chooses which one the PALETTE
           writes reach, so it must be set before each set is copied. */
        if (set) LATCH_PAL_1 = 0; else LATCH_PAL_0 = 0;
        for (p = 0; p < PALETTE_COUNT; ++p) {
            u16 base = (u16)(palette_numbers[p] * 16);
            for (c = 0; c < 16; ++c) PALETTE[base + c] = palette_table[set][p][c];
        }
    }
    /* This has to happen before bank 0 returns, since sine_table lies in bank 1 as well. */
    for (c = 0; c < 256; ++c) sine[c] = sine_table[c];
    bank_select(0);
    LATCH_PAL_0 = 0;
}

static void select_palette_bank(u16 bank) {
    pal_bank = bank;
    /* The raster interrupt code reads the bank from here, while the latch below switches the
       picture at once. pal_bank is the copy that the day and night toggles flip, so all three must
       change together. */
    raster_bank = bank;
    if (bank) LATCH_PAL_1 = 0; else LATCH_PAL_0 = 0;
}

/* ------------------------------------------------------------- sprites */

static void setup_landscape(void) {
    u16 i, s;
    /* The picture is eight columns wide and repeats along the chain: column 9 shows picture column
       1, tiles 0x110 to 0x11F. The tiles are written once; afterwards landscape_update moves and
       zooms the layer through the control words alone. */
    for (i = 0; i < FAR_COLUMNS; ++i)
        for (s = 0; s < 16; ++s) set_tile((u16)(SPRI_FAR + i), s, (u16)(SPR_MOUNTAIN + 16 * (i & 7) + s), 30 << 8);
    for (i = 0; i < NEAR_COLUMNS; ++i)
        for (s = 0; s < 16; ++s) set_tile((u16)(SPRI_NEAR + i), s, (u16)(SPR_HILLS + 16 * (i & 7) + s), 31 << 8);
}

static void setup_stars(void) {
    u16 i;
    for (i = 0; i < STAR_COUNT; ++i) {
        Star* st = &stars[i];
        u16 layer = (u16)(i % 3);
        u16 small = layer != 2;
        st->x = (s16)((random16() % 336) << 4);
        /* The layers move 4, 10 and 16 sixteenths of a pixel per frame, so the third, with the
           larger star tile, is the fastest at one whole pixel. */
        st->speed = (s16)(4 + layer * 6);
        set_tile((u16)(SPRI_STARS + i), 0, small ? SPR_STAR_SMALL : SPR_STAR, (u16)(((16 + i % 3) << 8) | 0x08));
        shadow_shrink[SPRI_STARS + i] = 0x0FFF;
        shadow_y[SPRI_STARS + i] = sprite_y_word((s16)(random16() % 150), 1);
    }
}

static void setup_title(void) {
    u16 i, n = 0;
    for (i = 0; title_text[i]; ++i) {
        u16 letter, spr;
        /* A space uses no sprites, so n falls behind i. The seven letters take 14 sprites, 112 to
           125, which end just before the first ship at 126. */
        if (title_text[i] == ' ') continue;
        letter = (u16)(SPR_BIGFONT + 4 * (title_text[i] - 'A'));
        spr = (u16)(SPRI_TITLE + 2 * n);
        set_tile(spr, 0, letter, 20 << 8);
        set_tile(spr, 1, (u16)(letter + 1), 20 << 8);
        set_tile((u16)(spr + 1), 0, (u16)(letter + 2), 20 << 8);
        set_tile((u16)(spr + 1), 1, (u16)(letter + 3), 20 << 8);
        ++n;
    }
}

static void hide_title(void) {
    u16 i;
    /* Fourteen is two sprites for each of the seven letters. title_update writes the y words
       again, so the title stays hidden only while the state does not call it. */
    for (i = 0; i < 14; ++i) hide_sprite((u16)(SPRI_TITLE + i));
}

/* Letters bob on a sine wave; zoom squashes them towards their middle. */
static void title_update(void) {
    u16 i, n = 0;
    /* Visible height of a letter: zoom 255 gives 32 lines, 127 gives 16 and 0 gives none. */
    u16 lines = (u16)((32 * (title_zoom + 1)) >> 8);
    for (i = 0; title_text[i]; ++i) {
        u16 spr;
        s16 y;
        if (title_text[i] == ' ') continue;
        spr = (u16)(SPRI_TITLE + 2 * n);
        /* The sine adds at most 7 pixels either way, and i * 28 delays each letter so that a wave
           runs through the word. Half of the missing lines is added on top: a 16-line letter
           starts 8 lines lower and stays centred. */
        y = (s16)(40 + sin8((u16)(frame * 3 + i * 28)) / 16 + (32 - lines) / 2);
        shadow_y[spr] = sprite_y_word(y, 2);
        /* 0x40 chains the right half to the left one, so it takes its position and height from
           there and needs no x word. */
        shadow_y[spr + 1] = 0x40;
        /* Uses i rather than n, so the space leaves a gap of 32 pixels. The eight places run from
           32 to 288, centred in the 320-pixel picture. */
        shadow_x[spr] = (u16)((32 + i * 32) << 7);
        shadow_shrink[spr] = (u16)(0x0F00 | title_zoom);
        shadow_shrink[spr + 1] = (u16)(0x0F00 | title_zoom);
        ++n;
    }
}

static void setup_ships(void) {
    u16 p;
    for (p = 0; p < 2; ++p) {
        u16 spr = (u16)(SPRI_SHIP + 2 * p);
        u16 attr = (u16)((24 + p) << 8);
        set_tile(spr, 0, SPR_SHIP + 0, attr);
        set_tile(spr, 1, SPR_SHIP + 1, attr);
        set_tile(spr, 2, SPR_FLAME, (u16)(attr | 0x04));
        set_tile((u16)(spr + 1), 0, SPR_SHIP + 2, attr);
        set_tile((u16)(spr + 1), 1, SPR_SHIP + 3, attr);
        /* The right half of the flame is the same animated tile, mirrored. */
        set_tile((u16)(spr + 1), 2, SPR_FLAME, (u16)(attr | 0x04 | 0x01));
        shadow_shrink[spr] = 0x0FFF;
        shadow_shrink[spr + 1] = 0x0FFF;
    }
}

static void ship_draw(u16 p) {
    Ship* s = &ships[p];
    u16 spr = (u16)(SPRI_SHIP + 2 * p);
    if (!s->active) {
        hide_sprite(spr);
        hide_sprite((u16)(spr + 1));
        return;
    }
    /* Three tiles high: two of hull and one of flame. */
    shadow_y[spr] = sprite_y_word(s->y, 3);
    shadow_y[spr + 1] = 0x40;
    /* Adding 512 before the mask wraps a negative x into the 9-bit field: -8 becomes 504. */
    shadow_x[spr] = (u16)(((s->x + 512) & 0x1FF) << 7);
}

static void setup_small_sprites(void) {
    u16 i;
    for (i = 0; i < SHOT_COUNT; ++i) {
        set_tile((u16)(SPRI_SHOT + i), 0, SPR_SHOT, 26 << 8);
        shadow_shrink[SPRI_SHOT + i] = 0x0FFF;
    }
    for (i = 0; i < EMBER_COUNT; ++i) {
        set_tile((u16)(SPRI_EMBER + i), 0, SPR_EMBER, (27 << 8) | 0x08);
        shadow_shrink[SPRI_EMBER + i] = 0x0FFF;
    }
    /* Bursts get no tile here, because update_objects picks one according to their age. */
    for (i = 0; i < BURST_COUNT; ++i) shadow_shrink[SPRI_BURST + i] = 0x0FFF;
}

/* ---------------------------------------------------------- game parts */

static void spawn_ember(Ember* e) {
    e->x = (s16)(24 + random16() % 272);
    /* Starts the ember 0 to 159 pixels above the picture, in quarter pixels, so that embers
       spawned together do not arrive together. */
    e->y = (s16)(-(s16)(random16() % 160) * 4);
    e->phase = (s16)(random16() & 255);
    e->active = 1;
}

/* Takes the first free slot. If all eight are busy, there is neither a burst nor its sound. */
static void start_burst(s16 x, s16 y) {
    u16 i;
    for (i = 0; i < BURST_COUNT; ++i)
        if (!bursts[i].age) {
            bursts[i].x = x;
            bursts[i].y = y;
            bursts[i].age = 1;
            fx_sound(SND_BURST);
            return;
        }
}

/* If every shot is in flight nothing happens and the cooldown stays at 0, so a held button tries
   again on the next frame. */
static void fire(Ship* s) {
    u16 i;
    for (i = 0; i < SHOT_COUNT; ++i)
        if (!shots[i].active) {
            shots[i].x = (s16)(s->x + 8);
            shots[i].y = (s16)(s->y - 8);
            shots[i].active = 1;
            s->cooldown = 8;
            fx_sound(SND_SHOT);
            return;
        }
}

static void move_ship(Ship* s, u16 joy) {
    if (joy & JOY_LEFT) s->x -= 3;
    if (joy & JOY_RIGHT) s->x += 3;
    if (joy & JOY_UP) s->y -= 3;
    if (joy & JOY_DOWN) s->y += 3;
    /* The limits keep the 32-pixel-wide ship inside the picture: 288 + 32 = 320. */
    if (s->x < 0) s->x = 0;
    if (s->x > 288) s->x = 288;
    if (s->y < 24) s->y = 24;
    if (s->y > 176) s->y = 176;
    /* Counted down before the button is tested, so holding the button fires one shot every eight
       frames. */
    if (s->cooldown) --s->cooldown;
    if ((joy & JOY_A) && !s->cooldown) fire(s);
    s->prev_joy = joy;
}

/* The attract mode's pilots: figure eights around the middle. */
static void autopilot(void) {
    u16 p;
    for (p = 0; p < 2; ++p) {
        Ship* s = &ships[p];
        /* The second pilot is half a turn behind. Doubling the angle for y makes each path a
           figure eight, and since half a turn doubles to a full one, both ships keep the same
           height while their sideways motion is opposite. */
        u16 a = (u16)(frame * 2 + p * 128);
        s->active = 1;
        s->x = (s16)(144 + (p ? 60 : -60) + sin8(a) * 50 / 127);
        s->y = (s16)(120 + sin8((u16)(a * 2)) * 24 / 127);
    }
}

static u16 hits(s16 ax, s16 ay, s16 bx, s16 by, s16 size) {
    s16 dx = (s16)(ax - bx), dy = (s16)(ay - by);
    /* The bounds are strict: with size 12, a difference of 11 on both axes hits and 12 misses. */
    return dx > -size && dx < size && dy > -size && dy < size;
}

static void update_objects(void) {
    u16 i, j;
    for (i = 0; i < SHOT_COUNT; ++i) {
        Shot* sh = &shots[i];
        if (!sh->active) {
            hide_sprite((u16)(SPRI_SHOT + i));
            continue;
        }
        sh->y -= 6;
        if (sh->y < -16) sh->active = 0;
        /* Clearing active ends this search, so a shot destroys at most one ember. A shot that has
           just ended is still drawn below and is hidden on the next call. */
        for (j = 0; j < EMBER_COUNT && sh->active; ++j) {
            Ember* e = &embers[j];
            /* Embers still waiting above the picture have a negative y and cannot be hit. The test
               uses the ember's base column, without the sway added when it is drawn. */
            if (e->active && e->y >= 0 && hits(sh->x, sh->y, e->x, (s16)(e->y >> 2), 12)) {
                sh->active = 0;
                /* The burst must start before spawn_ember overwrites the ember's position. */
                start_burst(e->x, (s16)(e->y >> 2));
                spawn_ember(e);
                /* Points go to whoever is nearest below the shot. */
                if (ships[1].active && (ships[1].x - sh->x) * (ships[1].x - sh->x) <
                                           (ships[0].x - sh->x) * (ships[0].x - sh->x))
                    ships[1].score += 50;
                else
                    ships[0].score += 50;
            }
        }
        shadow_y[SPRI_SHOT + i] = sprite_y_word(sh->y, 1);
        shadow_x[SPRI_SHOT + i] = (u16)(((sh->x + 512) & 0x1FF) << 7);
    }
    for (i = 0; i < EMBER_COUNT; ++i) {
        Ember* e = &embers[i];
        s16 x;
        if (!e->active) {
            hide_sprite((u16)(SPRI_EMBER + i));
            continue;
        }
        /* Three quarter pixels per frame is 45 pixels per second at 60 frames. */
        e->y += 3;
        if ((e->y >> 2) > 224) spawn_ember(e);
        x = (s16)(e->x + sin8((u16)(e->phase + frame * 2)) / 16);
        shadow_y[SPRI_EMBER + i] = sprite_y_word((s16)(e->y >> 2), 1);
        shadow_x[SPRI_EMBER + i] = (u16)(((x + 512) & 0x1FF) << 7);
    }
    for (i = 0; i < BURST_COUNT; ++i) {
        Burst* b = &bursts[i];
        if (!b->age) {
            hide_sprite((u16)(SPRI_BURST + i));
            continue;
        }
        /* Ages 1 to 24 map to tiles 0 to 7, three frames each; age 10 shows (10 - 1) / 3 = 3. */
        set_tile((u16)(SPRI_BURST + i), 0, (u16)(SPR_BURST + (b->age - 1) / 3), 28 << 8);
        shadow_y[SPRI_BURST + i] = sprite_y_word(b->y, 1);
        shadow_x[SPRI_BURST + i] = (u16)(((b->x + 512) & 0x1FF) << 7);
        if (++b->age > 24) b->age = 0;
    }
}

/* Changes only the records. The sprites disappear on the next update_objects, which is why the end
   of a round calls both. */
static void clear_objects(void) {
    u16 i;
    for (i = 0; i < SHOT_COUNT; ++i) shots[i].active = 0;
    for (i = 0; i < EMBER_COUNT; ++i) embers[i].active = 0;
    for (i = 0; i < BURST_COUNT; ++i) bursts[i].age = 0;
}

/* ------------------------------------------------------ score and text */

static void load_hi_score(void) {
    /* The mark tells a saved score from memory that never held one. Without it the table starts at
       500. */
    if (BACKUP[0x80] == 0x4853) /* "HS" at 0xD00100 */
        hi_score = ((u32)BACKUP[0x81] << 16) | BACKUP[0x82];
    else
        hi_score = 500;
}

static void save_hi_score(void) {
    BACKUP[0x81] = (u16)(hi_score >> 16);
    BACKUP[0x82] = (u16)hi_score;
    /* The mark is written last, so a first save that is cut short is not taken for a valid score. */
    BACKUP[0x80] = 0x4853;
}

static void draw_status(void) {
    print(2, 2, 1, "1UP");
    print_number(6, 2, 0, ships[0].score, 6);
    print(15, 2, 1, "HI");
    print_number(18, 2, 0, hi_score, 6);
    print(27, 2, 1, "2UP");
    print_number(31, 2, 0, ships[1].score, 6);
    print(2, 27, 1, "CREDIT");
    print_number(9, 27, 0, SYS_CREDITS, 2);
}

static void draw_clock(void) {
    u32 date;
    /* The time is packed with one decimal digit in every four bits: 0x235907 prints as 23:59:07. */
    u32 t = fx_rtc_read(&date);
    char buf[9];
    buf[0] = (char)('0' + ((t >> 20) & 15));
    buf[1] = (char)('0' + ((t >> 16) & 15));
    buf[2] = ':';
    buf[3] = (char)('0' + ((t >> 12) & 15));
    buf[4] = (char)('0' + ((t >> 8) & 15));
    buf[5] = ':';
    buf[6] = (char)('0' + ((t >> 4) & 15));
    buf[7] = (char)('0' + (t & 15));
    buf[8] = 0;
    print(30, 27, 3, buf);
}

/* --------------------------------------------------------- the states */

static void enter(u16 s) {
    state = s;
    state_frames = 0;
}

/* The attract mode's rotating line; each message has its own place and
 * colour, so the compiler makes this a jump table. */
static void attract_message(u16 n) {
    clear_row(24, 4, 36);
    switch (n) {
    case 0:
        print(10, 24, 0, "AN ORIGINAL MVS DEMO");
        break;
    case 1:
        print(8, 24, 1, "SHOOT THE FALLING EMBERS");
        break;
    case 2:
        print(11, 24, 3, "TWO PILOTS AT ONCE");
        break;
    case 3:
        print(5, 24, 0, "THE HIGH SCORE LIVES IN BACKUP");
        break;
    case 4:
        print(5, 24, 1, "EVERY TILE AND SOUND MADE HERE");
        break;
    case 5:
        print(9, 24, 3, "NOTHING FROM ANY REAL ROM");
        break;
    default:
        break;
    }
}

static void attract_text(void) {
    /* Half a second on, half a second off. The blank strings are as long as the texts, so each one
       fully overwrites the other. */
    u16 blink = (state_frames / 30) & 1;
    if (SYS_CREDITS) {
        print(14, 20, 1, blink ? "PRESS START" : "           ");
    } else {
        print(14, 20, 2, blink ? "INSERT COIN" : "           ");
    }
    /* True at steps 1, 121, 241 and so on, which show messages 0, 1, 2; the cycle repeats after
       720 frames. */
    if (state_frames % 120 == 1) attract_message((u16)((state_frames / 120) % 6));
}

static void begin_round(void) {
    u16 p;
    clear_objects();
    /* Both ships get a place and a zero score even if only one plays, so that the other can join
       in the middle of the round by becoming active. */
    for (p = 0; p < 2; ++p) {
        ships[p].score = 0;
        ships[p].cooldown = 0;
        ships[p].active = (u16)((start_requests >> p) & 1);
        ships[p].x = (s16)(p ? 208 : 80);
        ships[p].y = 160;
    }
    for (p = 0; p < EMBER_COUNT; ++p) spawn_ember(&embers[p]);
    round_left = ROUND_SECONDS * FPS;
    /* Cleared only after the loop above has read the bits. */
    start_requests = 0;
    hide_title();
    clear_row(20, 10, 30);
    clear_row(24, 4, 36);   /* the widest attract message */
    select_palette_bank(0);
    fx_sound(SND_START);
    enter(ST_PLAY);
}

static void step_state(u16 joy1, u16 joy2) {
    switch (state) {
    case ST_INTRO:
        /* The land rises, the title unfolds. */
        if (zoom_far < 159) zoom_far += 2;
        if (zoom_near < 159) zoom_near += 2;
        /* From step 41 the zoom grows by 8 and is held at 255, which it reaches after 32 steps,
           well before the intro ends at step 90. */
        if (state_frames > 40 && title_zoom < 255) title_zoom = (u16)(title_zoom + 8 > 255 ? 255 : title_zoom + 8);
        title_update();
        autopilot();
        if (state_frames >= 90) {
            fx_sound(SND_MUSIC_ON);
            enter(ST_ATTRACT);
        }
        break;
    case ST_ATTRACT:
        title_update();
        autopilot();
        attract_text();
        if (state_frames % 300 == 299) select_palette_bank((u16)(pal_bank ^ 1));
        if (start_requests) begin_round();
        break;
    case ST_PLAY:
        if (start_requests & 2) ships[1].active = 1;
        if (start_requests & 1) ships[0].active = 1;
        start_requests = 0;
        if (ships[0].active) move_ship(&ships[0], joy1);
        if (ships[1].active) move_ship(&ships[1], joy2);
        update_objects();
        /* Drawn before the count drops, so 720 shows 12 and 60 shows 1. The 0 is drawn separately
           when the count runs out. */
        if (round_left % FPS == 0) print_big_number(19, 4, round_left / FPS, 2);
        if (--round_left == 0) {
            print_big_number(19, 4, 0, 2);
            u32 best = ships[0].score > ships[1].score ? ships[0].score : ships[1].score;
            /* Equalling the old score is not a record. */
            new_record = best > hi_score;
            if (new_record) {
                hi_score = best;
                save_hi_score();
            }
            clear_objects();
            /* With every object inactive, this call only hides the sprites. */
            update_objects();
            print(15, 14, 2, "GAME OVER");
            if (new_record) print(13, 16, 1, "NEW HIGH SCORE");
            fx_sound(SND_MUSIC_OFF);
            enter(ST_OVER);
        }
        break;
    case ST_OVER:
        if (state_frames >= 180) {
            clear_row(14, 10, 30);
            clear_row(16, 10, 30);
            clear_row(4, 19, 21);
            clear_row(5, 19, 21);
            setup_title();
            fx_sound(SND_MUSIC_ON);
            enter(ST_ATTRACT);
        }
        break;
    default:
        enter(ST_INTRO);
        break;
    }
}

/* ---------------------------------------------------- system entries */

void demo_init(void) {
    u16 i;
    WATCHDOG = 0;
    rng = 0x2545F491;
    /* Must come before anything that calls sin8, because it also fills the sine copy. */
    load_palettes();
    SYS_FIX_CLEAR();
    /* Clears all entries first; the setup functions below then overwrite the ones they need. */
    for (i = 0; i < SHADOW_SPRITES; ++i) {
        shadow_shrink[i] = 0x0FFF;
        shadow_y[i] = 0;
        shadow_x[i] = 0;
    }
    setup_landscape();
    setup_stars();
    setup_title();
    setup_ships();
    setup_small_sprites();
    load_hi_score();
    zoom_far = 0;
    zoom_near = 0;
    title_zoom = 0;
    select_palette_bank(0);
    /* Display timer: interrupt, load at every vertical blank, repeat.
     * Auto-animation every 6 vertical blanks. */
    TIMER_HI = 0;
    TIMER_LO = 17952;
    VIDEO_MODE = (5 << 8) | 0xD0;
    enter(ST_INTRO);
}

void demo_player_start(u32 player) {
    start_requests |= (u16)(1 << player);
}

void demo_coin(u32 slot) {
    (void)slot;
    fx_sound(SND_COIN);
}

void demo_main(void) {
    /* With every bit set as already pressed, a button held at startup does not count as a new
       press on the first frame. */
    u16 status_b, prev_status_b = 0xFFFF;
    for (;;) {
        u16 joy1, joy2;
        while (!frame_ready) {
        }
        /* Cleared before the work begins, so a frame signalled during a long step is still noticed
           on the next pass. */
        frame_ready = 0;
        WATCHDOG = 0;
        ++frame;
        ++state_frames;
        /* The ports read 0 for a pressed button. The inversion happens in int, and the u8 cast
           drops the upper bits it sets: 0xFE becomes 0x01, JOY_UP. */
        joy1 = (u16)(u8)~P1_PORT;
        joy2 = (u16)(u8)~P2_PORT;
        /* Either select button turns day to night and back. */
        status_b = (u16)(u8)~STATUS_B;
        /* Only bits that are pressed now and were not on the previous frame count, so holding the
           button switches once. */
        if ((status_b & ~prev_status_b) & 0x0A) select_palette_bank((u16)(pal_bank ^ 1));
        prev_status_b = status_b;
        /* landscape_update and stars_update live in bank 0 and can run only while it is in the
           window. */
        bank_select(0);
        scroll_far += 1;
        scroll_near += 3;
        /* Runs before step_state, so a zoom changed by the intro shows one frame later. */
        landscape_update(scroll_far, scroll_near, zoom_far, zoom_near);
        stars_update(stars, STAR_COUNT);
        step_state(joy1, joy2);
        /* The ships are drawn after step_state so that their sprites show this frame's position
           and active flag. */
        ship_draw(0);
        ship_draw(1);
        draw_status();
        /* The clock chip is read once every 30 frames, starting with the first, since the counter
           begins at 0. */
        if (clock_wait == 0) {
            draw_clock();
            clock_wait = 30;
        }
        --clock_wait;
    }
}
