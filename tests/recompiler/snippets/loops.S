| Loops: a DBRA loop filling memory and a Bcc loop counting down; both
| close with backward branches, which check the slice's deadline.
        .text
start:  lea     0x100000,a0
        move.w  #15,d0
fill:   move.w  d1,(a0)+
        dbra    d0,fill
        moveq   #20,d2
count:  subq.w  #1,d2
        bne.s   count
        rts
