| What gcc calls for the 68000 where it has no instruction: 32-bit
| multiply, divide and remainder, and the byte copies and fills it may
| emit for structure assignments. Our own, because Debian's libgcc for
| m68k is built for later processors.

        .text
        .globl __mulsi3, __udivsi3, __umodsi3, __divsi3, __modsi3
        .globl memcpy, memmove, memset

| a * b mod 2^32 from three 16 x 16 products.
__mulsi3:
        move.w  4(%sp),%d0              | a high
        mulu.w  10(%sp),%d0             | a high * b low
        move.w  8(%sp),%d1              | b high
        mulu.w  6(%sp),%d1              | b high * a low
        add.w   %d1,%d0
        swap    %d0
        clr.w   %d0
        move.w  6(%sp),%d1
        mulu.w  10(%sp),%d1             | a low * b low
        add.l   %d1,%d0
        rts

| Unsigned division, shift and subtract: d0 = quotient, d1 = remainder.
udiv32:                                 | d0 / d1, uses d2-d3
        move.l  %d2,-(%sp)
        move.l  %d3,-(%sp)
        move.l  %d1,%d3                 | divisor
        moveq   #0,%d1                  | remainder
        moveq   #31,%d2
1:      add.l   %d0,%d0
        addx.l  %d1,%d1
        cmp.l   %d3,%d1
        bcs.s   2f
        sub.l   %d3,%d1
        addq.l  #1,%d0
2:      dbra    %d2,1b
        move.l  (%sp)+,%d3
        move.l  (%sp)+,%d2
        rts

__udivsi3:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        bra.s   udiv32

__umodsi3:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        bsr.s   udiv32
        move.l  %d1,%d0
        rts

| Signed: divide the magnitudes; the quotient is negative when the signs
| differ, the remainder takes the dividend's sign.
__divsi3:
        move.l  %d2,-(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        move.l  %d0,%d2
        eor.l   %d1,%d2                 | sign of the quotient in bit 31
        tst.l   %d0
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      bsr.s   udiv32
        tst.l   %d2
        bpl.s   3f
        neg.l   %d0
3:      move.l  (%sp)+,%d2
        rts

__modsi3:
        move.l  %d2,-(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        move.l  %d0,%d2                 | sign of the remainder
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      bsr.s   udiv32
        move.l  %d1,%d0
        tst.l   %d2
        bpl.s   3f
        neg.l   %d0
3:      move.l  (%sp)+,%d2
        rts

| Byte by byte: never a word access at an odd address.
memcpy:
memmove:
        movea.l 4(%sp),%a0
        movea.l 8(%sp),%a1
        move.l  12(%sp),%d1
        move.l  %a0,%d0
        cmpa.l  %a1,%a0
        bhi.s   3f
        bra.s   2f
1:      move.b  (%a1)+,(%a0)+
2:      subq.l  #1,%d1
        bcc.s   1b
        rts
3:      adda.l  %d1,%a0                 | overlapping upwards: copy from the end
        adda.l  %d1,%a1
        bra.s   5f
4:      move.b  -(%a1),-(%a0)
5:      subq.l  #1,%d1
        bcc.s   4b
        rts

memset:
        movea.l 4(%sp),%a0
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        move.l  %a0,-(%sp)
        bra.s   2f
1:      move.b  %d0,(%a0)+
2:      subq.l  #1,%d1
        bcc.s   1b
        move.l  (%sp)+,%d0
        rts
