/* The large workload's frame loop. At each vertical blank it shows the
 * previous frame's result, then calls the next slice of the functions,
 * so that every generated function runs once every LW_SLICES frames with
 * inputs that change from pass to pass. A slice fits well inside a frame
 * in the interpreter and in translated code alike, so the picture at a
 * given frame is the same in every mode. */
#include "large.h"

u32 lw_state[64];
u16 lw_words[64];
u8 lw_bytes[256];

/* Counted by the vertical-blank subroutine (crt0.S). */
extern volatile u16 lw_frames;

u32 lw_sum;
u16 lw_slices_run;
static u16 lw_overruns;

#define SLICE_SIZE ((LW_TASKS + LW_SLICES - 1) / LW_SLICES)
#define BACKDROP PALETTE[0x0FFF]

static void put_text(u16 col, u16 row, const char* text) {
    VRAM_MOD = 32;
    VRAM_ADDR = (u16)(VRAM_FIX + col * 32 + row);
    while (*text) VRAM_DATA = (u16)(0x1000 | (u8)*text++);
}

static void put_hex(u16 col, u16 row, u32 value, u16 digits) {
    VRAM_MOD = 32;
    VRAM_ADDR = (u16)(VRAM_FIX + col * 32 + row);
    while (digits > 0) {
        u16 d = (u16)((value >> (4 * --digits)) & 15);
        VRAM_DATA = (u16)(0x1000 | (d < 10 ? '0' + d : 'A' - 10 + d));
    }
}

static void show(u16 pass, u16 slice) {
    put_hex(14, 10, pass, 4);
    put_hex(14, 11, slice, 4);
    put_hex(14, 13, lw_sum, 8);
    put_hex(14, 15, lw_overruns, 4);
    BACKDROP = (u16)(lw_sum & 0x7FFF);
}

static void run_slice(u16 slice, u32 seed) {
    u16 i = (u16)(slice * SLICE_SIZE);
    u16 end = (u16)(i + SLICE_SIZE);
    if (end > LW_TASKS) end = LW_TASKS;
    lw_run_static(slice, seed);
    for (; i < end; ++i) {
        LW_MIX(lw_tasks[i](seed + i));
        if ((i & 63) == 0) WATCHDOG = 0;
    }
}

void lw_init(void) {
    static const u16 ink[5] = PAL_FIX_WHITE;
    u16 c;
    SYS_FIX_CLEAR();
    for (c = 0; c < 5; ++c) PALETTE[16 + c] = ink[c];
    put_text(10, 6, "LARGE WORKLOAD");
    put_text(8, 10, "PASS");
    put_text(8, 11, "SLICE");
    put_text(8, 13, "SUM");
    put_text(8, 15, "LATE");
}

void lw_main(void) {
    u16 seen = lw_frames, pass = 0, slice = 0;
    u32 seed = 0x1234567u;
    for (;;) {
        while (lw_frames == seen) WATCHDOG = 0;
        seen = lw_frames;
        show(pass, slice);
        run_slice(slice, seed);
        /* A slice that ran into the next frame is counted and the loop
         * waits for the one after: the picture never changes mid-frame. */
        if (lw_frames != seen) {
            ++lw_overruns;
            seen = lw_frames;
        }
        if (++slice == LW_SLICES) {
            slice = 0;
            ++pass;
            seed = seed * 69069u + 0x3C6EF35Fu;
        }
    }
}
