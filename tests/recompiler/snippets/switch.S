| The shape gcc gives a switch: a bounded word-offset table behind a
| PC-relative jump; each case becomes an entry point.
        .text
start:  cmpi.w  #2,d2
        bhi.s   out
        add.l   d2,d2
        move.w  table(pc,d2.l),d0
        jmp     table(pc,d0.w)
table:  .word   case0-table
        .word   case1-table
        .word   case2-table
case0:  moveq   #1,d3
        rts
case1:  moveq   #2,d3
        rts
case2:  asl.l   d1,d3
        rts
out:    lsr.w   #3,d3
        rts
