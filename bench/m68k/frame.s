| A game's frame in small: some work, then a wait for the vertical blank
| on a flag that the level 1 handler sets, as the demo and most games do.
| The harness raises level 1 every 202,752 cycles (one frame at 12 MHz);
| the handler's write to ACK lowers it. Counters as in the shared
| workloads: frames at 0x3000, checksum at 0x3004, 0xDEADBEEF at 0x3008
| after any other exception.
        .equ    ITER,   0x00003000
        .equ    CSUM,   0x00003004
        .equ    FAULT,  0x00003008
        .equ    FLAG,   0x00003010
        .equ    ACK,    0x00FF0000      | a page without memory
        .equ    TABLE,  0x00010000

        .text
        .globl  _start
_start:
        .long   0x00080000              | SSP
        .long   reset
        .rept   23
        .long   fault
        .endr
        .long   vblank                  | 25: level 1 autovector
        .rept   230
        .long   fault
        .endr

        .org    0x400
fault:  move.l  #0xDEADBEEF,FAULT
        stop    #0x2700
        bra.s   fault

reset:  move.w  #0x2000,%sr
        clr.l   ITER
        clr.l   CSUM
frame:  lea     TABLE,%a0               | work: a checksum and a table update
        move.w  #1499,%d1
        move.l  CSUM,%d0
1:      add.w   (%a0),%d0
        rol.l   #3,%d0
        move.w  %d0,(%a0)+
        cmpi.w  #0x4000,%d0
        bcs.s   2f
        eor.w   %d1,%d0
2:      dbra    %d1,1b
        move.l  %d0,CSUM
        addq.l  #1,ITER
        clr.w   FLAG                    | wait for the vertical blank
3:      tst.w   FLAG
        beq.s   3b
        bra.s   frame

vblank: move.w  #1,FLAG
        clr.w   ACK
        rte
