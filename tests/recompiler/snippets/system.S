| Status register writes end the block at a resume entry; exceptions and
| divides raise from the routine; TRAP is left to the interpreter.
        .text
start:  move.w  #0x2000,sr
        ori.b   #0x10,ccr
        divu.w  d1,d0
        chk.w   #5,d2
        tst.w   d3
        beq.s   ill
        bmi.s   linef
        bvs.s   ret
        andi.w  #0x2700,sr
        trap    #3
ill:    illegal
linef:  .word   0xF123
ret:    move.l  usp,a0
        rte
