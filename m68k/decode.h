/* The 68000 instruction description: one decoder for every opcode word, shared
 * by the interpreter's dispatch, the disassembler and the translator.
 *
 * m68k_decode() classifies an opcode word (kind, operand size, effective
 * address modes); every word that has no 68000 meaning is M68K_K_ILLEGAL,
 * except the line A and line F words. m68k_cycle_table() gives each opcode's
 * base cost in 68000 cycles: the published instruction timing with the
 * effective-address time included, for the common path (a branch taken, a
 * shift by zero, MOVEM with no register, MULU/MULS with a zero operand, Scc
 * false, DIVU/DIVS without overflow at their published maximum); words that
 * only raise an exception cost 0 (illegal) or 4 (line A, line F), the
 * exception's own time coming on top. The run-time parts are listed with
 * m68k_cycle_table().
 */
#ifndef M68K_DECODE_H
#define M68K_DECODE_H

#include <cstdint>

/* Effective-address modes, numbered as the handlers index them. */
enum M68kEa : int8_t {
    M68K_EA_NONE = -1,
    M68K_EA_DN = 0,
    M68K_EA_AN = 1,
    M68K_EA_IND = 2,      /* (An) */
    M68K_EA_POSTINC = 3,  /* (An)+ */
    M68K_EA_PREDEC = 4,   /* -(An) */
    M68K_EA_DISP = 5,     /* d16(An) */
    M68K_EA_INDEX = 6,    /* d8(An,Xn) */
    M68K_EA_ABSW = 7,
    M68K_EA_ABSL = 8,
    M68K_EA_PCDISP = 9,   /* d16(PC) */
    M68K_EA_PCINDEX = 10, /* d8(PC,Xn) */
    M68K_EA_IMM = 11
};

enum M68kKind : uint8_t {
    M68K_K_ILLEGAL,
    M68K_K_LINEA,
    M68K_K_LINEF,
    /* immediate to <ea> */
    M68K_K_ORI, M68K_K_ANDI, M68K_K_SUBI, M68K_K_ADDI, M68K_K_EORI, M68K_K_CMPI,
    M68K_K_ORI_CCR, M68K_K_ANDI_CCR, M68K_K_EORI_CCR,
    M68K_K_ORI_SR, M68K_K_ANDI_SR, M68K_K_EORI_SR,
    /* bit operations: bit number immediate or in Dn */
    M68K_K_BTST_I, M68K_K_BCHG_I, M68K_K_BCLR_I, M68K_K_BSET_I,
    M68K_K_BTST_R, M68K_K_BCHG_R, M68K_K_BCLR_R, M68K_K_BSET_R,
    M68K_K_MOVEP_MR, /* d16(Ay) -> Dx */
    M68K_K_MOVEP_RM, /* Dx -> d16(Ay) */
    M68K_K_MOVE, M68K_K_MOVEA,
    M68K_K_NEGX, M68K_K_CLR, M68K_K_NEG, M68K_K_NOT,
    M68K_K_MOVE_FROM_SR, M68K_K_MOVE_TO_CCR, M68K_K_MOVE_TO_SR,
    M68K_K_NBCD, M68K_K_SWAP, M68K_K_PEA, M68K_K_EXT,
    M68K_K_MOVEM_RM, M68K_K_MOVEM_MR,
    M68K_K_TST, M68K_K_TAS, M68K_K_ILLEGAL_OP,
    M68K_K_TRAP, M68K_K_LINK, M68K_K_UNLK, M68K_K_MOVE_TO_USP, M68K_K_MOVE_FROM_USP,
    M68K_K_RESET, M68K_K_NOP, M68K_K_STOP, M68K_K_RTE, M68K_K_RTS, M68K_K_TRAPV, M68K_K_RTR,
    M68K_K_JSR, M68K_K_JMP, M68K_K_CHK, M68K_K_LEA,
    M68K_K_ADDQ, M68K_K_SUBQ, M68K_K_SCC, M68K_K_DBCC,
    M68K_K_BRA, M68K_K_BSR, M68K_K_BCC,
    M68K_K_MOVEQ,
    M68K_K_OR_ER, M68K_K_OR_RE, M68K_K_DIVU, M68K_K_DIVS, M68K_K_SBCD_RR, M68K_K_SBCD_MM,
    M68K_K_SUB_ER, M68K_K_SUB_RE, M68K_K_SUBA, M68K_K_SUBX_RR, M68K_K_SUBX_MM,
    M68K_K_CMP, M68K_K_CMPA, M68K_K_EOR, M68K_K_CMPM,
    M68K_K_AND_ER, M68K_K_AND_RE, M68K_K_MULU, M68K_K_MULS, M68K_K_ABCD_RR, M68K_K_ABCD_MM,
    M68K_K_EXG_DD, M68K_K_EXG_AA, M68K_K_EXG_DA,
    M68K_K_ADD_ER, M68K_K_ADD_RE, M68K_K_ADDA, M68K_K_ADDX_RR, M68K_K_ADDX_MM,
    M68K_K_SHIFT_REG, M68K_K_SHIFT_MEM,
    M68K_K_COUNT
};

/* Shift and rotate types, bits 3-4 of a register shift (bits 9-10 of a
 * memory shift). */
enum { M68K_SHIFT_AS = 0, M68K_SHIFT_LS = 1, M68K_SHIFT_ROX = 2, M68K_SHIFT_RO = 3 };

struct M68kOpInfo {
    uint8_t kind;   /* M68kKind */
    uint8_t size;   /* operand bytes: 1, 2, 4; 0 where none */
    int8_t ea;      /* the effective address (the source of MOVE), M68kEa */
    int8_t ea2;     /* MOVE's destination, else M68K_EA_NONE */
    uint8_t shift;  /* shifts: type M68K_SHIFT_*; */
    uint8_t left;   /* shifts: 1 left, 0 right */
    uint8_t count_reg; /* register shifts: count in a data register */
};

/* Classifies one opcode word. */
M68kOpInfo m68k_decode(uint32_t opcode);

/* The lower-case mnemonic of a kind, without size suffix, as the
 * disassembler prints it: "dc.w" for words without a 68000 meaning (and for
 * values past M68K_K_COUNT). Kinds whose name also takes operand bits give
 * their family's name: "scc", "dbcc", "bcc" (the condition code follows the
 * prefix), "shift" (the type and direction make the name). */
const char* m68k_kind_mnemonic(unsigned kind);

/* Index of the mode/register field pair (bits 3-5 mode, 0-2 register),
 * or M68K_EA_NONE for mode 7 registers 5-7. */
int m68k_ea_index(uint32_t mode, uint32_t reg);

/* Base cycles per opcode word (65,536 entries), filled on first use.
 * Added at run time on top of it: Bcc not taken (-2 with an 8-bit, +2 with a
 * 16-bit displacement), DBcc (+2 condition true, +4 counter expired), shifts
 * by a register or immediate count (+2 per bit), MOVEM (+4 or +8 per
 * register), MULU/MULS (+2 per bit of the operand pattern), Scc true to a
 * data register (+2), BCHG/BSET/BCLR of a data register bit 16-31 (+2),
 * TRAPV and CHK when they trap, exceptions. The interpreter also charges
 * DIVU/DIVS by the chip's data-dependent divide time. */
const uint8_t* m68k_cycle_table(void);

/* The base cost of one decoded instruction. */
unsigned m68k_base_cycles(const M68kOpInfo& info, uint32_t opcode);

#endif
