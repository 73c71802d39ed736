| The large workload's cartridge start: vectors through the system ROM's
| handlers, the header with its four jump entries, and a vertical-blank
| subroutine that only counts frames. Everything else is compiled C.

#include "../sys/board.inc"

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

        .org CART_SIGNATURE
        .ascii "NEO-GEO"
        .byte 0                         | system version: a cartridge
        .word 0x0998                    | NGH number
        .long 0x100000                  | program ROM: 1 MB
        .long 0                         | no backup block
        .word 0
        .byte 1                         | eye-catcher: the game's own
        .byte 0
        .long cart_dips
        .long cart_dips
        .long cart_dips
        .org CART_USER
        jmp     (cart_user).l
        jmp     (cart_return).l
        jmp     (cart_return).l
        jmp     (cart_return).l

cart_dips:
        .ascii "LARGE WORKLOAD\0\0"
        .word 0xFFFF, 0xFFFF
        .byte 0xFF, 0xFF
        .space 10

        .text
        .globl cart_user
| d0 = 0: register the frame counter, clear the variables, set up the
| screen; d0 = 2: run.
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
3:      jmp     lw_init
1:      jmp     lw_main

cart_return:
        rts

| Called by the system ROM's vertical-blank handler with every register
| saved.
cart_vblank:
        addq.w  #1,lw_frames
        rts

| The display timer is never armed; acknowledge it all the same.
cart_timer:
        move.w  #2,IRQ_ACK
        rte

        .bss
        .even
        .globl lw_frames
lw_frames:      .space 2
