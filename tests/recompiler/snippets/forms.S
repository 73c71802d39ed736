| Instruction forms for the differential test: translated, then run from
| random states under the verifier, which replays each block in the
| interpreter. Flat binary at address 0 with its own vectors; address
| registers point into 0x100000-0x1FFFFF and indexes are words, so no
| write reaches the code. Supervisor mode throughout: the interpreter
| tests privilege, routines do not.
        .text
        .long   0x180000
        .long   arith
        .long   shifts
        .long   moves
        .long   flow
        .long   system
        .long   timing
        .long   linef
        .long   more
        .long   compares
        .org    0x80
        .long   wb_sr
        .long   wb_exc
        .long   wb_bus
        .long   wb_timer
        .long   traces
        .org    0x100
arith:  add.b   d1,d0
        add.w   (a0),d2
        add.l   d3,(a1)+
        addi.w  #0x1234,-(a2)
        addq.b  #3,5(a3)
        sub.l   4(a4,d1.w),d5
        subx.b  d1,d2
        subx.w  -(a0),-(a1)
        addx.l  d3,d4
        neg.b   d0
        negx.w  (a0)
        not.l   d1
        clr.w   (a1)+
        tst.b   -(a2)
        and.w   d1,d2
        or.b    (a3),d3
        eor.l   d4,d5
        andi.b  #0x5A,d6
        ori.w   #0x8001,(a4)
        eori.l  #0xF0F0F0F0,d7
        cmp.b   d1,d2
        cmpa.w  d3,a0
        cmpi.l  #0x10000,d4
        cmpm.b  (a0)+,(a1)+
        suba.l  d2,a5
        adda.w  (a6),a5
        mulu.w  d1,d2
        muls.w  #-5,d3
        abcd    d1,d2
        sbcd    -(a0),-(a1)
        nbcd    d3
        abcd    -(a2),-(a3)
        divu.w  d4,d5
        divs.w  d6,d7
        rts
shifts: asl.w   #3,d0
        asr.l   d1,d2
        lsl.b   #8,d3
        lsr.w   d4,d5
        rol.l   #1,d6
        ror.b   d7,d0
        roxl.w  #2,d1
        roxr.l  d2,d3
        asl.w   (a0)
        roxr.w  2(a1)
        lsr.w   -(a2)
        rol.w   (a3)+
        asl.b   d5,d6
        lsl.l   d0,d1
        btst    d1,d2
        bchg    #5,(a0)
        bclr    d3,d4
        bset    #31,d5
        btst    #2,3(a2)
        bchg    d6,d7
        bset    d0,-(a4)
        rts
moves:  move.b  d0,(a0)
        move.w  (a1)+,-(a2)
        move.l  -(a3),4(a4)
        move.l  d5,-(a5)
        move.b  (a7)+,d1
        move.b  d2,-(a7)
        movea.w d1,a6
        move.w  data(pc),d2
        move.l  data(pc,d3.w),d4
        moveq   #-3,d0
        swap    d1
        ext.w   d2
        ext.l   d3
        exg     d4,a6
        exg     a1,a2
        exg     d5,d6
        lea     6(a0,d1.w),a3
        pea     (a4)
        movem.l d0-d3/a0/a7,-(a7)
        movem.w (a7)+,d4-d7
        movem.l (a7)+,d0/a3
        movem.w d1-d2,(a5)
        movem.l 8(a6),d3-d4
        movep.l d0,2(a5)
        movep.w 4(a5),d1
        scc     d0
        sls     (a0)
        tas     d1
        tas     (a1)
        move.w  sr,d0
        move.w  d1,ccr
        andi.b  #0x1F,ccr
        eori.b  #5,ccr
        move.w  sr,-(a2)
        link    a6,#-16
        unlk    a6
        chk.w   d2,d3
        rts
data:   .long   0x12345678, 0x9ABCDEF0
flow:   moveq   #7,d0
1:      add.w   d1,d2
        dbra    d0,1b
        tst.w   d2
        bmi.s   2f
        subq.w  #1,d3
        bgt.s   1b
2:      cmp.w   d3,d4
        dble    d5,2b
        bhi.s   3f
        bsr.s   4f
3:      jsr     (a0)
4:      tst.l   d6
        beq.s   5f
        jmp     2(a1)
5:      rts
system: move.w  #0x2700,sr
        ori.w   #0x0010,sr
        move.l  usp,a0
        move.l  a1,usp
        eori.w  #0x2000,sr
        move.w  d1,sr
        rte
| Costs: 4, three taken DBRA 10 and the expiry 14, ASL.L by D0 8 + 2n,
| MULU #$0D79 42 (no operand part), SLT 4 (also when true), RTS 16.
timing: moveq   #3,d1
1:      dbra    d1,1b
        asl.l   d0,d0
        mulu.w  #0x0D79,d2
        slt     d3
        rts
linef:  .word   0xF000
more:   movem.w d0-d1/a0,-(a7)
        movem.w (a7)+,d5-d7
        addx.b  -(a7),-(a7)
        subx.l  -(a0),-(a1)
        cmpm.l  (a2)+,(a3)+
        ror.w   (a4)
        roxl.l  #5,d0
        neg.l   (a0)+
        clr.l   -(a2)
        clr.b   d1
        move.l  -(a1),d2
        addq.w  #2,a1
        subq.l  #1,a2
        st      -(a0)
        sf      (a3)
        move.w  (a3),ccr
        btst    #35,d0
        bchg    #12,d1
        bclr    #3,4(a4)
        eor.w   d1,(a0)
        and.l   d1,(a0)+
        or.w    d2,-(a1)
        sub.b   d3,(a2)
        add.l   d4,-(a3)
        andi.l  #0x00FF00FF,(a4)+
        subi.b  #7,-(a5)
        cmpi.w  #0x100,(a6)
        muls.w  (a0),d5
        sbcd    d1,d2
        cmpa.l  a1,a2
        suba.w  d3,a3
        adda.l  #0x10,a4
        chk.w   (a1),d6
        pea     8(a7)
        lea     -4(a7),a5
        jmp     moves(pc)
| Every condition after a comparison of each size: the Bcc right after a
| compare tests the compared operands. d0 collects the branches not taken.
compares:
        moveq   #0,d0
        cmp.b   d1,d2
        bhi.s   1f
        bset    #0,d0
1:      cmp.w   d3,d4
        bls.s   1f
        bset    #1,d0
1:      cmp.l   d5,d6
        bcc.s   1f
        bset    #2,d0
1:      cmp.b   d2,d3
        bcs.s   1f
        bset    #3,d0
1:      cmp.w   d1,d5
        bne.s   1f
        bset    #4,d0
1:      cmp.l   d4,d4
        beq.s   1f
        bset    #5,d0
1:      cmp.b   d6,d1
        bge.s   1f
        bset    #6,d0
1:      cmp.w   d2,d6
        blt.s   1f
        bset    #7,d0
1:      cmp.l   d3,d1
        bgt.s   1f
        bset    #8,d0
1:      cmp.b   d4,d5
        ble.s   1f
        bset    #9,d0
1:      cmp.w   d5,d2
        bpl.s   1f
        bset    #10,d0
1:      cmp.l   d6,d3
        bmi.s   1f
        bset    #11,d0
1:      cmp.b   d1,d4
        bvc.s   1f
        bset    #12,d0
1:      cmp.w   d3,d6
        bvs.s   1f
        bset    #13,d0
1:      cmpa.w  d1,a0
        bgt.s   1f
        bset    #14,d0
1:      cmpa.l  a1,a2
        bhi.s   1f
        bset    #15,d0
1:      cmpi.w  #0x8000,d2
        ble.s   1f
        bset    #16,d0
1:      cmpi.b  #0x7F,(a3)
        bcs.s   1f
        bset    #17,d0
1:      cmpm.w  (a4)+,(a5)+
        bge.s   1f
        bset    #18,d0
1:      cmp.l   (a6),d7
        bls.s   1f
        bset    #19,d0
1:      addq.w  #1,d5
        cmpi.w  #-32000,d5
        blt.s   1b
        rts
| Write-back points: blocks whose registers, flags and counters are live
| in host locals when they call into the machine.
wb_sr:  moveq   #5,d1
        add.l   d1,d2
        subq.l  #8,a7
        move.l  d2,(a7)
        move.w  sr,d3
        move.w  #0x0700,sr
wb_exc: moveq   #0,d4
        addq.l  #1,d1
        subq.l  #6,a7
        cmp.w   d1,d2
        divu.w  d4,d0
wb_bus: moveq   #1,d1
        addq.l  #2,d2
        move.w  0x3C0006,d4
        add.w   d4,d1
        rts
wb_timer:
        move.w  #0x0020,0x3C0006
        move.w  #0,0x3C0008
1:      addq.w  #1,d5
        move.w  #1,0x3C000A
        bra.s   1b
| Traces: an entry point whose paths soon leave the routine runs its own
| copy of that code, naming only its registers (here the root, and the
| return address of its call). The path that runs on beyond the copy
| joins the routine's body after the not-taken BHI, where the body has
| its own pending clock.
traces: move.l  d3,d7
        bsr.s   9f
        cmp.w   d1,d2
        bhi.s   1f
        .rept   50
        add.l   d3,d6
        .endr
        rts
1:      subq.w  #1,d1
        bne.s   1b
        rts
9:      rts
