| The demo's assembly helpers: video RAM transfers (the hot loops) and
| the bridges to the system ROM's calls. Video RAM is reached through one
| address register, so every transfer from the main program holds off the
| vertical blank (mask 1), whose upload also uses it; the display timer
| (level 2) may still interrupt, as it never touches video RAM.

#include "../sys/board.inc"

        .text
        .globl fx_vram_fill, fx_vram_write, fx_sound, fx_rtc_read
        .globl fx_upload_sprites, fx_print

| void fx_vram_fill(u16 addr, u16 value, u16 count)
fx_vram_fill:
        move.w  %sr,-(%sp)
        move.w  #0x2100,%sr
        move.w  #1,VRAM_MOD
        move.w  8(%sp),VRAM_ADDR        | arguments sit 2 bytes further: the saved SR
        move.w  12(%sp),%d0
        move.w  16(%sp),%d1
        lea     VRAM_DATA,%a0
        bra.s   2f
1:      move.w  %d0,(%a0)
2:      dbra    %d1,1b
        move.w  (%sp)+,%sr
        rts

| void fx_vram_write(u16 addr, const u16 *words, u16 count)
fx_vram_write:
        move.w  %sr,-(%sp)
        move.w  #0x2100,%sr
        move.w  #1,VRAM_MOD
        move.w  8(%sp),VRAM_ADDR
        movea.l 10(%sp),%a1
        move.w  16(%sp),%d1
        lea     VRAM_DATA,%a0
        bra.s   2f
1:      move.w  (%a1)+,(%a0)
2:      dbra    %d1,1b
        move.w  (%sp)+,%sr
        rts

| void fx_print(u16 map_addr, u16 add, const char *text)
fx_print:
        move.w  %sr,-(%sp)
        move.w  #0x2100,%sr
        move.w  8(%sp),%d0
        move.w  12(%sp),%d1
        movea.l 14(%sp),%a0
        jsr     SYS_FIX_PRINT
        move.w  (%sp)+,%sr
        rts

| void fx_sound(u8 command)
fx_sound:
        move.l  4(%sp),%d0
        jmp     SYS_SOUND_CMD

| u32 fx_rtc_read(u32 *date): time 0x00HHMMSS, date 0x00YYMMDD stored.
fx_rtc_read:
        jsr     SYS_RTC_READ
        movea.l 4(%sp),%a0
        move.l  %d1,(%a0)
        rts

| The shrink, y and x words of sprites 0-255 from their shadows: three
| runs of 256 words through the data port, sixteen words per pass.
fx_upload_sprites:
        lea     VRAM_DATA,%a1
        move.w  #1,VRAM_MOD
        move.w  #0x8000,VRAM_ADDR
        lea     shadow_shrink,%a0
        bsr.s   1f
        move.w  #0x8200,VRAM_ADDR
        lea     shadow_y,%a0
        bsr.s   1f
        move.w  #0x8400,VRAM_ADDR
        lea     shadow_x,%a0
1:      moveq   #256/16-1,%d0
2:      .rept 16
        move.w  (%a0)+,(%a1)
        .endr
        dbra    %d0,2b
        rts

        .bss
        .even
        .globl shadow_shrink, shadow_y, shadow_x
shadow_shrink:  .space 512
shadow_y:       .space 512
shadow_x:       .space 512
