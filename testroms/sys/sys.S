| Our system ROM (sp-s2.sp1, 128 KB at 0xC00000).
|
| Boots the board: clears work RAM, video RAM, both palette banks and the
| fix layer, shows a boot screen in the system fix tiles with the calendar
| clock's date, plays a chime through the system sound program, then hands
| the board to the cartridge: its fix tiles, its sound program and its
| vectors, and calls its entry points through the jump table at 0x122 of
| its header. Afterwards the vertical-blank handler counts coins and starts
| for the cartridge and calls the subroutine the cartridge registered; the
| display timer interrupt goes straight to the cartridge's handler.

#include "board.inc"

        .text
        .org 0
vectors:
        .long SYS_STACK                 | 0 initial supervisor stack
        .long SYS_RESET                 | 1 reset
        .rept 22
        .long SYS_FAULT                 | 2-23 errors and traps we never expect
        .endr
        .long SYS_FAULT                 | 24 spurious
        .long SYS_VBLANK                | 25 level 1: vertical blank
        .long SYS_TIMER                 | 26 level 2: display timer
        .long SYS_IRQ3                  | 27 level 3: reset request
        .rept 36
        .long SYS_FAULT
        .endr

        .org 0x100
        .ascii "OUR OWN MVS SYSTEM ROM, NOTHING BORROWED\0"

        .org 0x400
        .word 0
        jmp     (sys_boot).l                | 0xC00402
        jmp     (sys_vblank).l              | 0xC00408
        jmp     (sys_timer).l               | 0xC0040E
        jmp     (sys_fix_clear).l           | 0xC00414
        jmp     (sys_fix_print).l           | 0xC0041A
        jmp     (sys_rtc_read).l            | 0xC00420
        jmp     (sys_sound_cmd).l           | 0xC00426
        jmp     (sys_kick).l                | 0xC0042C
        jmp     (sys_irq3).l                | 0xC00432
        jmp     (sys_fault).l               | 0xC00438

| ---------------------------------------------------------------- boot
        .globl sys_boot
sys_boot:
        move.w  #0x2700,%sr
        lea     SYS_STACK,%sp
        move.b  %d0,WATCHDOG
        move.w  #7,IRQ_ACK              | the reset request is level-held
        move.w  #0,VIDEO_MODE           | display timer off, animation stopped
        move.b  %d0,LATCH_VEC_SYS
        move.b  %d0,LATCH_FIX_SYS
        move.b  %d0,LATCH_BRAM_LOCK
        move.b  %d0,LATCH_PAL_0

        | Work RAM, long by long (the stack holds nothing yet).
        lea     WORK_RAM,%a0
        moveq   #0,%d0
        move.w  #0x4000-1,%d1
1:      move.l  %d0,(%a0)+
        dbra    %d1,1b
        move.b  %d0,WATCHDOG

        | Video RAM: 32 K words below 0x8000, 2 K words above.
        lea     VRAM_DATA,%a1
        move.w  #1,VRAM_MOD
        move.w  #0,VRAM_ADDR
        move.w  #0x8000-1,%d1
2:      move.w  %d0,(%a1)
        dbra    %d1,2b
        move.b  %d0,WATCHDOG
        move.w  #0x8000,VRAM_ADDR
        move.w  #0x800-1,%d1
3:      move.w  %d0,(%a1)
        dbra    %d1,3b

        | Both palette banks.
        move.b  %d0,LATCH_PAL_1
        bsr     clear_palette
        move.b  %d0,LATCH_PAL_0
        bsr     clear_palette
        move.b  %d0,WATCHDOG

        bsr     sys_fix_clear
        lea     boot_palette,%a0
        lea     PALETTE,%a1
        moveq   #16*3-1,%d1
4:      move.w  (%a0)+,(%a1)+
        dbra    %d1,4b
        move.w  #0x1014,PALETTE+0x1FFE  | backdrop: deep blue

        bsr     boot_screen

        | Chime; the sound program answers each command with its complement.
        | It takes the command once it has started up and enabled its NMI,
        | some 15 ms after reset: wait up to about a quarter of a second.
        moveq   #1,%d0
        bsr     sys_sound_cmd
        move.w  #50000,%d1
5:      move.b  %d0,WATCHDOG
        move.b  SOUND_LATCH,%d0
        cmpi.b  #0xFE,%d0
        beq.s   6f
        dbra    %d1,5b
        lea     txt_sound_none,%a0
        bra.s   7f
6:      move.w  #1,SYS_SOUND_OK
        lea     txt_sound_ok,%a0
7:      move.w  #FIX_MAP+15*32+18,%d0
        move.w  #0x1000,%d1
        bsr     sys_fix_print

        | Backup RAM: keep what a previous boot of this run left there.
        move.b  %d0,LATCH_BRAM_OPEN
        cmpi.l  #0x424B5550,BACKUP_RAM   | "BKUP"
        beq.s   8f
        lea     BACKUP_RAM,%a0
        moveq   #0,%d0
        move.w  #0x400-1,%d1
9:      move.l  %d0,(%a0)+
        dbra    %d1,9b
        move.l  #0x424B5550,BACKUP_RAM
        lea     txt_bram_new,%a0
        bra.s   10f
8:      lea     txt_bram_kept,%a0
10:     move.w  #FIX_MAP+15*32+20,%d0
        move.w  #0x0000,%d1
        bsr     sys_fix_print

        | Show the screen for a second, counted by vertical blanks.
        move.w  #0x2000,%sr
        move.l  SYS_FRAMES,%d2
        addi.l  #60,%d2
11:     move.b  %d0,WATCHDOG
        bsr     boot_clock
        cmp.l   SYS_FRAMES,%d2
        bhi.s   11b

        | Hand over: cartridge fix tiles and sound program, its vectors.
        move.w  #0x2700,%sr
        move.w  #7,IRQ_ACK
        bsr     sys_fix_clear
        bsr     clear_palette
        move.b  %d0,LATCH_FIX_CART
        move.b  %d0,LATCH_VEC_CART
        move.w  #0,SYS_PREV_A           | nothing counts as newly pressed at once
        move.w  #0,SYS_PREV_B
        move.w  #1,SYS_IN_GAME
        moveq   #0,%d0
        jsr     CART_USER               | it registers its interrupt work here
        move.w  #0x2000,%sr
        moveq   #2,%d0
        jsr     CART_USER
        bra     sys_boot                | the cartridge returned: start over

clear_palette:
        lea     PALETTE,%a0
        moveq   #0,%d0
        move.w  #0x1000-1,%d1
1:      move.w  %d0,(%a0)+
        dbra    %d1,1b
        rts

| The boot screen: a frame and the lines of text.
boot_screen:
        | frame from column 3 to 36, rows 5 to 24
        move.w  #1,VRAM_MOD
        moveq   #3,%d2                  | column
1:      move.w  %d2,%d0
        lsl.w   #5,%d0
        addi.w  #FIX_MAP+5,%d0
        move.w  %d0,VRAM_ADDR
        moveq   #1,%d3                  | top edge
        cmpi.w  #3,%d2
        bne.s   2f
        moveq   #0,%d3
2:      cmpi.w  #36,%d2
        bne.s   3f
        moveq   #2,%d3
3:      addi.w  #0x2100,%d3             | palette 2, frame tiles
        move.w  %d3,VRAM_DATA
        moveq   #18-1,%d4               | rows 6-23: sides or blank
        move.w  #0x2103,%d5
        cmpi.w  #3,%d2
        beq.s   4f
        move.w  #0x2104,%d5
        cmpi.w  #36,%d2
        beq.s   4f
        move.w  #0x0020,%d5
4:      move.w  %d5,VRAM_DATA
        dbra    %d4,4b
        move.w  #0x2106,%d3             | bottom edge
        cmpi.w  #3,%d2
        bne.s   5f
        move.w  #0x2105,%d3
5:      cmpi.w  #36,%d2
        bne.s   6f
        move.w  #0x2107,%d3
6:      move.w  %d3,VRAM_DATA
        addq.w  #1,%d2
        cmpi.w  #37,%d2
        bne.s   1b

        lea     boot_lines,%a2
7:      move.w  (%a2)+,%d0
        beq.s   8f
        move.w  (%a2)+,%d1
        movea.l (%a2)+,%a0
        bsr     sys_fix_print
        bra.s   7b
8:      | the cartridge's name, from its software DIP settings (up to
        | the first zero byte of the 16)
        movea.l CART_DIPS_JP,%a0
        move.w  #FIX_MAP+17*32+13,%d0
        move.w  #0x1000,%d1
        bsr     sys_fix_print
        rts

| The date and time under the title, refreshed while the screen shows.
boot_clock:
        movem.l %d0-%d3/%a0-%a1,-(%sp)
        bsr     sys_rtc_read
        lea     SYS_VARS+0x20,%a1        | text buffer "20YY-MM-DD  HH:MM:SS"
        move.b  #'2',(%a1)+
        move.b  #'0',(%a1)+
        move.l  %d1,%d2
        swap    %d2
        bsr     put_bcd                 | year
        move.b  #'-',(%a1)+
        move.l  %d1,%d2
        lsr.w   #8,%d2
        cmpi.b  #10,%d2                 | the month is a plain number 1-12
        bcs.s   1f
        addi.b  #6,%d2                  | 10-12 to BCD 0x10-0x12
1:      bsr     put_bcd
        move.b  #'-',(%a1)+
        move.b  %d1,%d2
        bsr     put_bcd                 | day
        move.b  #' ',(%a1)+
        move.b  #' ',(%a1)+
        move.l  %d0,%d2
        swap    %d2
        bsr     put_bcd
        move.b  #':',(%a1)+
        move.w  %d0,%d2
        lsr.w   #8,%d2
        bsr     put_bcd
        move.b  #':',(%a1)+
        move.b  %d0,%d2
        bsr     put_bcd
        clr.b   (%a1)
        lea     SYS_VARS+0x20,%a0
        move.w  #FIX_MAP+15*32+16,%d0
        moveq   #0,%d1
        bsr     sys_fix_print
        movem.l (%sp)+,%d0-%d3/%a0-%a1
        rts

put_bcd:                                | d2.b two BCD digits to (a1)+
        move.b  %d2,%d3
        lsr.b   #4,%d3
        addi.b  #'0',%d3
        move.b  %d3,(%a1)+
        move.b  %d2,%d3
        andi.b  #15,%d3
        addi.b  #'0',%d3
        move.b  %d3,(%a1)+
        rts

| ------------------------------------------------------------ interrupts
sys_vblank:
        movem.l %d0-%d7/%a0-%a6,-(%sp)
        move.w  #4,IRQ_ACK
        addq.l  #1,SYS_FRAMES
        tst.w   SYS_IN_GAME
        beq.s   9f
        bsr     poll_coins_and_starts
        movea.l SYS_CART_VBLANK,%a0
        jsr     (%a0)
9:      movem.l (%sp)+,%d0-%d7/%a0-%a6
        rte

| Coins (and the service button, a free credit) add credits and ask the
| cartridge for its coin sound; a start with a credit left takes one and
| starts that player.
poll_coins_and_starts:
        moveq   #0,%d2
        move.b  STATUS_A,%d2
        not.b   %d2                     | 1 = pressed
        move.w  SYS_PREV_A,%d3
        move.w  %d2,SYS_PREV_A
        not.w   %d3
        and.w   %d3,%d2                 | newly pressed
        moveq   #0,%d4                  | coin slots 1 and 2, then the service button
1:      btst    %d4,%d2
        beq.s   2f
        cmpi.w  #99,SYS_CREDITS
        bcc.s   3f
        addq.w  #1,SYS_CREDITS
3:      move.l  %d4,%d0
        movem.l %d2-%d4,-(%sp)
        jsr     CART_COIN_SOUND
        movem.l (%sp)+,%d2-%d4
2:      addq.w  #1,%d4
        cmpi.w  #3,%d4
        bne.s   1b

        moveq   #0,%d2
        move.b  STATUS_B,%d2
        not.b   %d2
        move.w  SYS_PREV_B,%d3
        move.w  %d2,SYS_PREV_B
        not.w   %d3
        and.w   %d3,%d2
        moveq   #0,%d4                  | player
4:      move.w  %d4,%d5
        add.w   %d5,%d5                 | start buttons are bits 0 and 2
        btst    %d5,%d2
        beq.s   5f
        tst.w   SYS_CREDITS
        beq.s   5f
        subq.w  #1,SYS_CREDITS
        move.l  %d4,%d0
        movem.l %d2-%d4,-(%sp)
        jsr     CART_PLAYER_START
        movem.l (%sp)+,%d2-%d4
5:      addq.w  #1,%d4
        cmpi.w  #2,%d4
        bne.s   4b
        rts

sys_timer:
        move.l  SYS_CART_TIMER,-(%sp)   | the cartridge's handler returns with RTE
        rts

sys_irq3:
        move.w  #1,IRQ_ACK
        rte

| An exception nobody expects: say so and let the watchdog restart us.
sys_fault:
        move.w  #0x2700,%sr
        lea     SYS_STACK,%sp
        move.b  %d0,LATCH_FIX_SYS
        bsr     sys_fix_clear
        move.w  #0x7FFF,PALETTE+2
        lea     txt_fault,%a0
        move.w  #FIX_MAP+10*32+14,%d0
        moveq   #0,%d1
        bsr     sys_fix_print
1:      bra.s   1b

| ---------------------------------------------------------- system calls
sys_fix_clear:
        movem.l %d0-%d1,-(%sp)
        move.w  #1,VRAM_MOD
        move.w  #FIX_MAP,VRAM_ADDR
        move.w  #40*32-1,%d1
        move.w  #0x0020,%d0
1:      move.w  %d0,VRAM_DATA
        dbra    %d1,1b
        movem.l (%sp)+,%d0-%d1
        rts

| a0 = text ending in 0, d0.w = map word of the first character, d1.w is
| added to every character code (palette in bits 12-15). a0 ends past the
| terminator.
sys_fix_print:
        movem.l %d0/%d2,-(%sp)
        move.w  #32,VRAM_MOD            | next column
        move.w  %d0,VRAM_ADDR
        moveq   #0,%d2
1:      move.b  (%a0)+,%d2
        beq.s   2f
        add.w   %d1,%d2
        move.w  %d2,VRAM_DATA
        moveq   #0,%d2
        bra.s   1b
2:      move.w  #1,VRAM_MOD
        movem.l (%sp)+,%d0/%d2
        rts

| The calendar clock: command 3 loads the time into its shift register,
| command 1 shows its bit 0 on status A bit 7; each clock edge shifts.
sys_rtc_read:
        movem.l %d2-%d5,-(%sp)
        moveq   #3,%d0
        bsr     rtc_command
        moveq   #1,%d0
        bsr     rtc_command
        moveq   #0,%d3
        moveq   #0,%d4
        moveq   #0,%d5
1:      move.b  STATUS_A,%d1
        bpl.s   3f
        cmpi.w  #32,%d5
        bcc.s   2f
        bset    %d5,%d3
        bra.s   3f
2:      move.w  %d5,%d1
        subi.w  #32,%d1
        bset    %d1,%d4
3:      move.b  #0,RTC_PORT
        move.b  #2,RTC_PORT
        addq.w  #1,%d5
        cmpi.w  #48,%d5
        bne.s   1b
        move.b  #0,RTC_PORT
        move.l  %d3,%d0
        andi.l  #0x00FFFFFF,%d0         | HHMMSS
        move.w  %d4,%d1
        lsr.w   #8,%d1                  | year
        swap    %d1
        move.w  %d4,%d2
        lsl.w   #4,%d2
        andi.w  #0x0F00,%d2             | month in bits 8-11
        move.w  %d2,%d1
        rol.l   #8,%d3
        move.b  %d3,%d1                 | day
        movem.l (%sp)+,%d2-%d5
        rts

rtc_command:                            | d0 = 4-bit command, low bit first
        moveq   #3,%d2
1:      move.b  %d0,%d1
        andi.b  #1,%d1
        move.b  %d1,RTC_PORT
        ori.b   #2,%d1
        move.b  %d1,RTC_PORT
        lsr.b   #1,%d0
        dbra    %d2,1b
        move.b  #4,RTC_PORT             | strobe
        move.b  #0,RTC_PORT
        rts

sys_sound_cmd:
        move.b  %d0,SOUND_LATCH
        rts

sys_kick:
        move.b  %d0,WATCHDOG
        rts

| ------------------------------------------------------------------ data
        .even
boot_palette:                           | palettes 0-2, 16 colours each
        .word 0x0000,0x7FFF,0x8000,0x7BBB,0,0,0,0,0,0,0,0,0,0,0,0
        .word 0x0000,0x7FD4,0x8000,0x6FA0,0,0,0,0,0,0,0,0,0,0,0,0
        .word 0x0000,0x5AEF,0x1138,0x2226,0,0,0,0,0,0,0,0,0,0,0,0

boot_lines:                             | map word, added value, text
        .word FIX_MAP+10*32+7, 0x1000
        .long txt_title
        .word FIX_MAP+9*32+9, 0x0000
        .long txt_sub
        .word FIX_MAP+6*32+13, 0x0000
        .long txt_cart
        .word FIX_MAP+8*32+16, 0x0000
        .long txt_clock_label
        .word FIX_MAP+8*32+18, 0x0000
        .long txt_sound_label
        .word FIX_MAP+8*32+20, 0x0000
        .long txt_bram_label
        .word 0

txt_title:       .asciz "MVS DEMO SYSTEM  V1.0"
txt_sub:         .asciz "AN ORIGINAL SYSTEM PROGRAM"
txt_cart:        .asciz "CARTRIDGE:"
txt_clock_label: .asciz "CLOCK"
txt_sound_label: .asciz "SOUND"
txt_bram_label:  .asciz "BACKUP"
txt_sound_ok:    .asciz "READY"
txt_sound_none:  .asciz "SILENT"
txt_bram_new:    .asciz "CLEARED"
txt_bram_kept:   .asciz "KEPT"
txt_fault:       .asciz "SYSTEM FAULT"
        .even
