| Calls: every return address becomes a resume entry of the caller, and
| with ten or more entry points the switch becomes a tree of comparisons.
        .text
main:   jsr     sub1
        bsr.w   sub1
        jsr     sub1
        bsr.s   sub1
        jsr     sub1
        bsr.s   sub1
        jsr     sub1
        bsr.s   sub1
        jsr     sub1
        jsr     (a2)
        move.l  d0,-(a7)
        movem.l d0-d3/a0-a1,-(a7)
        movem.l (a7)+,d0-d3/a0-a1
        addq.l  #4,a7
        rts
sub1:   add.l   d1,d0
        rts
