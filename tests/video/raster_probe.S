| A raster probe for the system ROM slot (linked at 0xC00000). Every frame
| the vertical blank loads the display timer (load at the blank) and paints
| the top backdrop; each timer interrupt paints the next backdrop colour
| and, late in its handler, writes the reload again so that the next split
| counts from that write (load on write). The main loop waits in STOP while
| the splits run, so each interrupt is taken exactly when the timer is due;
| then it polls the raster counter and repaints palette 0 colour 1 at two
| lines. Between the last poll and the blank it multiplies, so the blank
| arrives in the middle of long instructions, at a phase that changes from
| frame to frame.
|
| Registers: a1 backdrop, a2 palette 0 colour 1, d2 last backdrop colour,
| d3 splits left, d4 phase (0 before the blank, 1 splits, 2 polling),
| d6 band reload, d7 delays, a3 frame count.

#include "raster_probe.h"

.equ IRQ_ACK,    0x3C000C
.equ VIDEO_MODE, 0x3C0006
.equ TIMER_HI,   0x3C0008
.equ TIMER_LO,   0x3C000A
.equ WATCHDOG,   0x300001
.equ BACKDROP,   0x401FFE
.equ FIX_COLOUR, 0x400002

        .text
        .long   0x10F300                | supervisor stack
        .long   start
        .org    0x64
        .long   vblank                  | level 1
        .long   timer                   | level 2
        .long   start                   | level 3 (acknowledged at once)

        .org    0x400
start:  move.w  #7,IRQ_ACK
        lea     BACKDROP,a1
        lea     FIX_COLOUR,a2
        move.w  #PROBE_BAND,d6
        move.w  #PROBE_MODE_HOLD,VIDEO_MODE
        move.w  #0,TIMER_HI
        move.w  #PROBE_FIRST,TIMER_LO   | reload only: the blank loads it
        move.w  #PROBE_MODE_RUN,VIDEO_MODE
        moveq   #0,d4
        move.w  #0x2000,sr
busy:   mulu.w  #0xFFFF,d5
        tst.w   d4
        beq.s   busy
wait:   stop    #0x2000
        cmpi.w  #2,d4
        bne.s   wait
        move.w  #((256 + PROBE_LINE_A) << 7) & 0xFFFF,d1
1:      move.w  VIDEO_MODE,d0
        cmp.w   d1,d0
        bcs.s   1b
        move.w  #PROBE_FIX_A,(a2)
        move.w  #((256 + PROBE_LINE_B) << 7) & 0xFFFF,d1
2:      move.w  VIDEO_MODE,d0
        cmp.w   d1,d0
        bcs.s   2b
        move.w  #PROBE_FIX_B,(a2)
        addq.w  #1,a3                   | a delay that differs from frame to frame,
        move.w  a3,d7                   | so that the blank meets another phase
        andi.w  #7,d7                   | of the multiplications each time
5:      dbra    d7,5b
        moveq   #0,d4
        bra.s   busy

vblank: move.w  #4,IRQ_ACK
        move.b  d0,WATCHDOG
        move.w  #PROBE_TOP,d2
        move.w  d2,(a1)
        move.w  #PROBE_FIX_TOP,(a2)
        move.w  #PROBE_SPLITS,d3
        moveq   #1,d4
        rte

| Cycles from the handler's first instruction: the backdrop write at 32,
| the reload write at 78 + 10 * PROBE_DELAY.
timer:  move.w  #2,IRQ_ACK              | 20
        addq.w  #1,d2                   | 4
        move.w  d2,(a1)                 | 8
        moveq   #PROBE_DELAY,d7         | 4
3:      dbra    d7,3b                   | 10 per turn, 14 at the end
        subq.w  #1,d3                   | 4
        beq.s   4f                      | 8 not taken
        move.w  d6,TIMER_LO             | 16
        rte
4:      move.w  #PROBE_MODE_HOLD,VIDEO_MODE
        move.w  #PROBE_FIRST,TIMER_LO   | for the next blank, without a load now
        move.w  #PROBE_MODE_RUN,VIDEO_MODE
        moveq   #2,d4
        rte
