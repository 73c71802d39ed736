| A program the dispatcher meets mid-block: a loop of straight code reached
| only through an address held in data, so that a translation from the
| vectors leaves it to the interpreter, which stops wherever a slice ends
| and takes level-1 interrupts wherever they come. Flat binary at address
| 0 with its own vectors; results in work RAM from 0x100000.
        .text
        .long   0x10F000
        .long   start
        .org    0x64
        .long   tick
| Where the test finds the loop: its first instruction, its closing
| branch, the return address of its call and the head of the inner loop
| (whose deadline check leaves there).
        .org    0xC0
        .long   main
        .long   main_end
        .long   after_call
        .long   inner
        .org    0x100
start:  lea     0x100000,a5
        lea     0x100100,a4
        move.w  #0x2000,sr
        movea.l loop_at,a0
        jmp     (a0)
loop_at:
        .long   main
        .org    0x200
main:   moveq   #0,d0
        moveq   #7,d1
        move.l  8(a5),d2
inner:  add.l   d1,d0
        eor.l   d0,d2
        rol.l   #3,d2
        dbra    d1,inner
        move.l  d2,8(a5)
        addq.l  #1,d3
        move.w  d3,d4
        andi.w  #3,d4
        bne.s   2f
        add.l   d0,12(a5)
2:      bsr.s   sub
after_call:
        lsl.w   #2,d4
        add.w   d4,d5
        move.l  d5,16(a5)
        swap    d5
        eor.w   d5,d0
        ext.l   d0
        add.l   d0,20(a5)
        neg.l   d0
        sub.l   d0,24(a5)
        not.w   d5
        move.w  d5,28(a5)
        addq.l  #1,(a5)
main_end:
        bra.w   main
sub:    move.l  d2,d6
        lsr.l   #5,d6
        add.l   d6,d7
        move.l  d7,32(a5)
        rts
| Counts the interrupt, logs the address it returns to and acknowledges it.
tick:   addq.l  #1,4(a5)
        move.l  2(a7),(a4)+
        move.w  #4,0x3C000C
        rte
