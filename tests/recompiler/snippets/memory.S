| Memory forms in the interpreter's order: MOVE.L to -(An) low word first,
| byte steps of A7, read-modify-write, bit changes, MOVEP, LINK and UNLK.
        .text
start:  move.l  d0,-(a2)
        move.b  d1,-(a7)
        move.b  (a7)+,d1
        addq.b  #1,0x100010
        bset    #3,(a1)
        bchg    d4,d5
        movep.w d0,4(a3)
        link    a6,#-8
        move.w  8(a6,d1.w),d3
        unlk    a6
        abcd    -(a0),-(a1)
        cmpm.w  (a0)+,(a1)+
        seq     d6
        rts
