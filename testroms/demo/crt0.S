| The demo cartridge's start: its vectors (interrupts go through the
| system ROM's handlers, which call the two we register at start-up), the
| header the system ROM reads at 0x100 with its jump entries at 0x122, and
| the two interrupt handlers that must stay short: the vertical blank's
| work and the display timer's raster split, which repaints the backdrop
| every eight lines.

#include "../sys/board.inc"

.equ BACKDROP, PALETTE + 0x1FFE         | palette 255 colour 15
.equ BANDS, 27                          | splits per frame, at lines 23, 31, ... 231
.equ RELOAD_FIRST, 17952                | vertical blank + 35,906 cycles: mid line 23
.equ RELOAD_BAND, 3071                  | 8 lines: 6,144 cycles

        .section .vectors,"ax"
        .long SYS_STACK
        .long SYS_RESET
        .rept 22
        .long SYS_FAULT
        .endr
        .long SYS_FAULT
        .long SYS_VBLANK
        .long SYS_TIMER
        .long SYS_IRQ3
        .rept 36
        .long SYS_FAULT
        .endr

| The header in the board's layout (board.inc): data up to 0x121, then
| the four jump entries, each a JMP with an absolute long address.
        .org CART_SIGNATURE
        .ascii "NEO-GEO"
        .byte 0                         | system version: a cartridge
        .word 0x0999                    | NGH number
        .long 0x300000                  | program ROM: 3 MB
        .long 0                         | no backup block: the high score
        .word 0                         | lives in backup RAM itself
        .byte 1                         | eye-catcher: the game's own intro
        .byte 0                         | (so no sprite bank for the system's)
        .long cart_dips                 | software DIPs, the same for Japan,
        .long cart_dips                 | the USA
        .long cart_dips                 | and Europe
        .org CART_USER
        jmp     (cart_user).l
        jmp     (cart_player_start).l
        jmp     (cart_demo_end).l
        jmp     (cart_coin_sound).l

| Software DIP settings: the name the system ROM shows while booting (16
| bytes, ended early by a zero for ours, which prints up to the first zero),
| both time and both count settings unused, no option lists.
cart_dips:
        .ascii "SKY DUEL DEMO\0\0\0"
        .word 0xFFFF, 0xFFFF
        .byte 0xFF, 0xFF
        .space 10

        .text
| d0 = 0: register our interrupt work with the system ROM, clear our
| variables and set the board up; d0 = 2: run.
        .globl cart_user
cart_user:
        cmpi.w  #2,%d0
        beq.s   1f
        move.l  #cart_vblank,SYS_CART_VBLANK
        move.l  #cart_timer,SYS_CART_TIMER
        lea     __bss_start,%a0
        lea     __bss_end,%a1
2:      cmpa.l  %a1,%a0
        bcc.s   3f
        clr.w   (%a0)+
        bra.s   2b
3:      jmp     demo_init
1:      jmp     demo_main

cart_player_start:
        move.l  %d0,-(%sp)
        jsr     demo_player_start
        addq.l  #4,%sp
        rts

cart_coin_sound:
        move.l  %d0,-(%sp)
        jsr     demo_coin
        addq.l  #4,%sp
        rts

cart_demo_end:
        rts

| Called by the system ROM's vertical-blank handler (SYS_CART_VBLANK) with
| every register saved. Arms the raster bands, uploads the sprite words, tells the main
| loop a frame has passed.
cart_vblank:
        move.w  #0,TIMER_HI
        move.w  #RELOAD_BAND,TIMER_LO   | the timer is running on the first band's delay
        lea     raster_day,%a0
        tst.w   raster_bank
        beq.s   1f
        lea     raster_night,%a0
1:      move.w  (%a0)+,BACKDROP
        move.l  %a0,raster_ptr
        move.w  #BANDS,raster_left
        jsr     fx_upload_sprites
        move.w  #1,frame_ready
        rts

| Display timer: next band's backdrop colour. After the last band the
| reload goes back to the first band's delay, which the next vertical
| blank loads.
cart_timer:
        move.w  #2,IRQ_ACK
        move.l  %a0,-(%sp)
        movea.l raster_ptr,%a0
        move.w  (%a0)+,BACKDROP
        move.l  %a0,raster_ptr
        movea.l (%sp)+,%a0
        subq.w  #1,raster_left
        bne.s   1f
        move.w  #RELOAD_FIRST,TIMER_LO
1:      rte

| Backdrop bands, top to bottom: a dusk sky and a night sky (28 bands
| and a spare for the split that falls below the picture).
        .section .rodata
        .even
raster_day:
        .word 0x0127,0x0128,0x0229,0x022A,0x032B,0x042B,0x052C,0x062C
        .word 0x072C,0x082C,0x092C,0x0A2B,0x0B3B,0x0C3A,0x0D4A,0x0E59
        .word 0x0E68,0x0F77,0x0F86,0x0F95,0x0FA5,0x0FB4,0x0EB4,0x0DA3
        .word 0x0C93,0x0B82,0x0A72,0x0962,0x0962
raster_night:
        .word 0x0001,0x0001,0x0002,0x0002,0x0003,0x0003,0x0104,0x0104
        .word 0x0105,0x0105,0x0206,0x0206,0x0207,0x0307,0x0308,0x0318
        .word 0x0419,0x0429,0x042A,0x053A,0x053B,0x064B,0x064C,0x075C
        .word 0x075D,0x086D,0x086E,0x097E,0x097E

        .bss
        .even
raster_ptr:     .space 4
raster_left:    .space 2
        .globl frame_ready, raster_bank
frame_ready:    .space 2
raster_bank:    .space 2
