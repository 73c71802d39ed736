/* The board as the demo's C code sees it, and the system ROM's calls.
 *
 * Compiled by Debian's m68k-linux-gnu-gcc for the 68000. That compiler is
 * built for a target that allows unaligned accesses, so the demo keeps to
 * rules that leave it no chance to make one: it is built with
 * -fno-store-merging and -fno-builtin (no merged byte stores, no inlined
 * memcpy), and its C never copies byte arrays or byte-only records as a
 * whole. The integration test proves it by counting odd word and long
 * accesses while the demo runs. */
#ifndef DEMO_HW_H
#define DEMO_HW_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef signed char s8;
typedef short s16;
typedef int s32;

#define REG8(a) (*(volatile u8*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define REG32(a) (*(volatile u32*)(a))

#define P1_PORT REG8(0x300000)
#define WATCHDOG REG8(0x300001)
#define SOUND_LATCH REG8(0x320000)
#define STATUS_A REG8(0x320001)
#define P2_PORT REG8(0x340000)
#define STATUS_B REG8(0x380000)
#define LATCH_PAL_1 REG8(0x3A000F)
#define LATCH_PAL_0 REG8(0x3A001F)
#define VRAM_ADDR REG16(0x3C0000)
#define VRAM_DATA REG16(0x3C0002)
#define VRAM_MOD REG16(0x3C0004)
#define VIDEO_MODE REG16(0x3C0006)
#define TIMER_HI REG16(0x3C0008)
#define TIMER_LO REG16(0x3C000A)
#define PALETTE ((volatile u16*)0x400000)
#define BANK_SELECT REG8(0x2FFFF1)
#define BACKUP ((volatile u16*)0xD00000)

/* Joystick bits (after inverting the port: 1 = pressed). */
#define JOY_UP 0x01
#define JOY_DOWN 0x02
#define JOY_LEFT 0x04
#define JOY_RIGHT 0x08
#define JOY_A 0x10
#define JOY_B 0x20

/* Video RAM areas. */
#define VRAM_FIX 0x7000
#define VRAM_SHRINK 0x8000
#define VRAM_YPOS 0x8200
#define VRAM_XPOS 0x8400

/* System ROM calls (see testroms/sys/board.inc). */
typedef void (*SysFixPrint)(void);
#define SYS_FIX_CLEAR ((void (*)(void))0xC00414)
#define SYS_RTC_READ_ADDR 0xC00420
#define SYS_SOUND_CMD_ADDR 0xC00426
#define SYS_KICK ((void (*)(void))0xC0042C)
#define SYS_CREDITS REG16(0x10FD04)
#define SYS_FRAMES REG32(0x10FD00)

#include "colours.h"

/* Sound commands understood by the demo's driver. */
#define SND_SILENCE 0x03
#define SND_MUSIC_ON 0x10
#define SND_MUSIC_OFF 0x11
#define SND_COIN 0x20
#define SND_START 0x21
#define SND_SHOT 0x22
#define SND_BURST 0x23

/* Assembly helpers (fx.S). */
void fx_vram_fill(u16 addr, u16 value, u16 count);
void fx_vram_write(u16 addr, const u16* words, u16 count);
void fx_sound(u8 command);
u32 fx_rtc_read(u32* date);
void fx_upload_sprites(void);
void fx_print(u16 map_addr, u16 add, const char* text);

/* Shadow copies of the sprite control words, uploaded at every vertical
 * blank by fx_upload_sprites: entries 0-SHADOW_SPRITES-1. */
#define SHADOW_SPRITES 256
extern u16 shadow_shrink[SHADOW_SPRITES];
extern u16 shadow_y[SHADOW_SPRITES];
extern u16 shadow_x[SHADOW_SPRITES];

/* Raster state kept by the interrupt handlers (crt0.S). */
extern volatile u16 frame_ready;
extern volatile u16 raster_bank;

/* Code and data placed in the switched banks. */
#define BANK0_CODE __attribute__((section(".bank0.text")))
#define BANK1_DATA __attribute__((section(".bank1.rodata")))

#endif
