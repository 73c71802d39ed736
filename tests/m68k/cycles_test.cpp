// The per-opcode cycle table that the interpreter charges and the
// translator reads: published 68000 costs with effective-address time.
#include <gtest/gtest.h>

#include "m68k/decode.h"

namespace {

// One row pairs an opcode word with the cycles expected at that index of the table. Where part of
// the cost depends on a count or an operand, the text says so in parentheses and the row holds
// only the rest: lsl.w #6,d0 is listed as 6, without the 2 for each of its six bits.
struct CostCase {
    uint16_t opcode;
    const char* text;
    unsigned cycles;
};

// Related rows pin the effective-address part: divs.w costs 158 from a register, 162 with an
// immediate (+4) and 164 from -(a0) (+6). Words without a 68000 meaning are expected to cost 0, as
// is ILLEGAL, while line A and line F words cost 4.
TEST(M68kCycleTable, PublishedCostsWithEffectiveAddressTime) {
    const CostCase cases[] = {
        {0x4E73, "rte", 20},
        {0x4E75, "rts", 16},
        {0x4EB9, "jsr abs.l", 20},
        {0x6100, "bsr.w", 18},
        {0x4EF9, "jmp abs.l", 12},
        {0x4ED0, "jmp (a0)", 8},
        {0x4EFB, "jmp d8(pc,xn)", 14},
        {0x46FC, "move #imm,sr", 16},
        {0x027C, "andi #imm,sr", 20},
        {0x13FC, "move.b #imm,abs.l", 20},
        {0x33FC, "move.w #imm,abs.l", 20},
        {0x4A39, "tst.b abs.l", 16},
        {0x03D8, "bset d1,(a0)+", 12},
        {0x4190, "chk.w (a0),d0", 14},
        {0x203C, "move.l #imm,d0", 12},
        {0x80C1, "divu.w d1,d0", 140},
        {0x80FC, "divu.w #imm,d0", 144},
        {0x81C1, "divs.w d1,d0", 158},
        {0x81FC, "divs.w #imm,d0", 162},
        {0x81E0, "divs.w -(a0),d0", 164},
        {0xC0FC, "mulu.w #imm,d0 (without the operand part)", 42},
        {0xED48, "lsl.w #6,d0 (without 2 per bit)", 6},
        {0xE088, "lsr.l #8,d0 (without 2 per bit)", 8},
        {0x4CDF, "movem.l (a7)+,list (without 8 per register)", 12},
        {0x48E7, "movem.l list,-(a7) (without 8 per register)", 8},
        {0x57C0, "seq d0 (false)", 4},
        {0x51C8, "dbra (taken)", 10},
        {0x6700, "beq.w (taken)", 10},
        {0x4AFC, "illegal", 0},
        {0x4E7B, "no 68000 meaning", 0},
        {0xA000, "line a", 4},
        {0xFFFF, "line f", 4},
        {0x2F00, "move.l d0,-(a7)", 12},
        {0x2D10, "move.l (a0),-(a6)", 20},
        {0xD0B9, "add.l abs.l,d0", 22},
        {0xD080, "add.l d0,d0", 8},
        {0xD1B9, "add.l d0,abs.l", 28},
        {0x0680, "addi.l #imm,d0", 16},
        {0x5088, "addq.l #8,a0", 8},
        {0x4E56, "link", 16},
        {0x4E5E, "unlk", 12},
        {0x4E70, "reset", 132},
        {0x4E4F, "trap #15", 34},
        {0x0108, "movep.w d(a0),d0", 16},
        {0xC188, "exg d0,a0", 6},
        {0x4850, "pea (a0)", 12},
        {0x41FA, "lea d16(pc),a0", 8},
        {0x4AD0, "tas (a0)", 14},
        {0x0839, "btst #n,abs.l", 20},
    };
    // The opcode word itself is the index, with no masking, so the table needs an entry for each
    // value up to 0xFFFF. Entries are bytes, which caps a cost at 255.
    const uint8_t* table = m68k_cycle_table();
    for (const auto& c : cases) EXPECT_EQ(table[c.opcode], c.cycles) << c.text;
}

TEST(M68kCycleTable, DecoderRejectsWhatThe68000Lacks) {
    // MOVE.B to An, CHK.L, MOVE from CCR, bit fields, TST An, RTD, EXTB
    for (uint16_t op : {0x1040, 0x4100, 0x42C0, 0xE8C0, 0x4A48, 0x4E74, 0x49C0, 0x06C0})
        EXPECT_EQ(m68k_decode(op).kind, M68K_K_ILLEGAL) << std::hex << op;
    // The top four bits alone put a word in line A or line F; both kinds are kept apart from
    // M68K_K_ILLEGAL.
    EXPECT_EQ(m68k_decode(0xA5A5).kind, M68K_K_LINEA);
    EXPECT_EQ(m68k_decode(0xF000).kind, M68K_K_LINEF);
    // ILLEGAL is a defined instruction and has its own kind, although its table cost is 0 like
    // that of an unassigned word.
    EXPECT_EQ(m68k_decode(0x4AFC).kind, M68K_K_ILLEGAL_OP);
}

}  // namespace
