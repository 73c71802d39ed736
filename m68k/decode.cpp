// The opcode map of the 68000 and its published timings.
#include "m68k/decode.h"

#include <cstddef>
#include <iterator>

namespace {

// Sets of allowed effective-address modes, one bit per M68kEa value.
constexpr uint32_t kAll = 0xFFF;
// Value 0xFFD: every mode but bit 1, the address register, which data-only instructions refuse.
constexpr uint32_t kData = kAll & ~(1u << M68K_EA_AN);
// Bits 0 to 8, from Dn to absolute long. The two PC-relative modes and the immediate (bits 9 to
// 11) fall outside because an instruction cannot write to them.
constexpr uint32_t kAlt = 0x1FF;
constexpr uint32_t kDataAlt = kAlt & ~(1u << M68K_EA_AN);
// Dropping bit 0 takes out Dn as well and leaves 0x1FC, the writable modes that touch memory.
constexpr uint32_t kMemAlt = kDataAlt & ~1u;
// Modes that name an address without changing a register. Postincrement and predecrement are left
// out, so MOVEM has to add the one it accepts by hand.
constexpr uint32_t kCtrl = (1u << M68K_EA_IND) | (1u << M68K_EA_DISP) | (1u << M68K_EA_INDEX) | (1u << M68K_EA_ABSW) |
                           (1u << M68K_EA_ABSL) | (1u << M68K_EA_PCDISP) | (1u << M68K_EA_PCINDEX);
constexpr uint32_t kCtrlAlt = kCtrl & kAlt;

// Mode sits in bits 3-5 and register in bits 0-2. For 0x303C that is mode 7, register 4, giving
// index 11, the immediate. Mode 7 with register 5 to 7 comes back negative.
int ea_of(uint32_t op) { return m68k_ea_index((op >> 3) & 7, op & 7); }

// The sign test has to come first: M68K_EA_NONE is negative, and shifting by a negative count is
// undefined.
bool allowed(int ea, uint32_t set) { return ea >= 0 && ((set >> ea) & 1); }

// Value-initialising clears the shift, direction and count fields, so only the line E decoder has
// to set them. ea2 stays M68K_EA_NONE except for MOVE, the one kind with two general operands.
M68kOpInfo make(uint8_t kind, uint8_t size = 0, int ea = M68K_EA_NONE) {
    M68kOpInfo i{};
    i.kind = kind;
    i.size = size;
    i.ea = static_cast<int8_t>(ea);
    i.ea2 = M68K_EA_NONE;
    return i;
}

const M68kOpInfo kIllegal = make(M68K_K_ILLEGAL);

// Size field 00/01/10 of most instructions.
int size_field(uint32_t op) {
    // The value 3 is no size. It yields 0, which sized() takes as a rejection; most decoders look
    // at that pattern first because it selects other instructions.
    switch ((op >> 6) & 3) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
    }
}

// Instructions with one <ea> and a size in bits 6-7; An only for word/long
// where `an_ok`.
M68kOpInfo sized(uint8_t kind, uint32_t op, uint32_t set) {
    int sz = size_field(op);
    int ea = ea_of(op);
    if (!sz || !allowed(ea, set)) return kIllegal;
    // Sets such as kAlt let An through for word and long, but an address register has no byte
    // access, so this holds whatever set the caller passes.
    if (ea == M68K_EA_AN && sz == 1) return kIllegal;
    return make(kind, static_cast<uint8_t>(sz), ea);
}

// Bit 8 separates the forms whose bit number is in a register (and MOVEP) from the immediate
// group, where bits 9-11 pick the operation.
M68kOpInfo decode_line0(uint32_t op) {
    if (op & 0x100) {
        // dynamic bit operations, or MOVEP with mode 001
        if (((op >> 3) & 7) == 1) return make(op & 0x80 ? M68K_K_MOVEP_RM : M68K_K_MOVEP_MR, op & 0x40 ? 4 : 2);
        // Bit operations work on the whole long in Dn but on one byte in memory, hence the size of
        // 4 or 1 in the returns below.
        int ea = ea_of(op);
        uint32_t t = (op >> 6) & 3;
        // BTST only reads, so it alone among the four also takes PC-relative and immediate
        // operands.
        if (t == 0) return allowed(ea, kData) ? make(M68K_K_BTST_R, ea == M68K_EA_DN ? 4 : 1, ea) : kIllegal;
        if (!allowed(ea, kDataAlt)) return kIllegal;
        // Entry 0 only keeps the index aligned with t; t == 0 has already returned above.
        static const uint8_t kinds[4] = {M68K_K_BTST_R, M68K_K_BCHG_R, M68K_K_BCLR_R, M68K_K_BSET_R};
        return make(kinds[t], ea == M68K_EA_DN ? 4 : 1, ea);
    }
    uint32_t sub = (op >> 9) & 7;
    // Bit operations with the bit number in an extension word. They follow the register forms,
    // except that BTST here refuses an immediate operand.
    if (sub == 4) {
        int ea = ea_of(op);
        uint32_t t = (op >> 6) & 3;
        if (t == 0) {
            if (!allowed(ea, kData & ~(1u << M68K_EA_IMM))) return kIllegal;
            return make(M68K_K_BTST_I, ea == M68K_EA_DN ? 4 : 1, ea);
        }
        if (!allowed(ea, kDataAlt)) return kIllegal;
        static const uint8_t kinds[4] = {M68K_K_BTST_I, M68K_K_BCHG_I, M68K_K_BCLR_I, M68K_K_BSET_I};
        return make(kinds[t], ea == M68K_EA_DN ? 4 : 1, ea);
    }
    // to CCR / SR forms
    if (op == 0x003C) return make(M68K_K_ORI_CCR, 1);
    if (op == 0x007C) return make(M68K_K_ORI_SR, 2);
    if (op == 0x023C) return make(M68K_K_ANDI_CCR, 1);
    if (op == 0x027C) return make(M68K_K_ANDI_SR, 2);
    if (op == 0x0A3C) return make(M68K_K_EORI_CCR, 1);
    if (op == 0x0A7C) return make(M68K_K_EORI_SR, 2);
    // The CCR and SR words had to be matched before this point: their low six bits are 0x3C, the
    // immediate mode, which kDataAlt excludes, so sized() would call them illegal.
    switch (sub) {
    case 0: return sized(M68K_K_ORI, op, kDataAlt);
    case 1: return sized(M68K_K_ANDI, op, kDataAlt);
    case 2: return sized(M68K_K_SUBI, op, kDataAlt);
    case 3: return sized(M68K_K_ADDI, op, kDataAlt);
    case 5: return sized(M68K_K_EORI, op, kDataAlt);
    case 6: return sized(M68K_K_CMPI, op, kDataAlt);
    // Only 7 gets here, since 4 returned above.
    default: return kIllegal;
    }
}

M68kOpInfo decode_move(uint32_t op) {
    static const uint8_t sizes[4] = {0, 1, 4, 2};
    uint8_t sz = sizes[op >> 12];
    int src = ea_of(op);
    // The destination has its fields the other way round, register in bits 9-11 and mode in bits
    // 6-8. For 0x33C0 that gives mode 7, register 1, so index 8, absolute long.
    int dst = m68k_ea_index((op >> 6) & 7, (op >> 9) & 7);
    if (src < 0 || dst < 0) return kIllegal;
    if (sz == 1 && src == M68K_EA_AN) return kIllegal;
    // An address register as destination makes it MOVEA, a separate kind. ea2 stays unset there,
    // so the register has to be taken from the opcode word.
    if (dst == M68K_EA_AN) {
        if (sz == 1) return kIllegal;
        return make(M68K_K_MOVEA, sz, src);
    }
    if (!allowed(dst, kDataAlt)) return kIllegal;
    M68kOpInfo i = make(M68K_K_MOVE, sz, src);
    i.ea2 = static_cast<int8_t>(dst);
    return i;
}

// Most rows use bits 6-7 as a size and give the value 3 to an unrelated instruction, so t == 3
// must be tested before sized(), which would reject it.
M68kOpInfo decode_line4(uint32_t op) {
    int ea = ea_of(op);
    if (op & 0x100) {
        uint32_t t = (op >> 6) & 3;
        // LEA needs an address, not a value, so registers, immediates and the self-modifying modes
        // are refused.
        if (t == 3) return allowed(ea, kCtrl) ? make(M68K_K_LEA, 4, ea) : kIllegal;
        if (t == 2) return allowed(ea, kData) ? make(M68K_K_CHK, 2, ea) : kIllegal;
        return kIllegal;
    }
    uint32_t sub = (op >> 8) & 0xF;  // bits 8-11 with bit 8 clear
    uint32_t t = (op >> 6) & 3;
    switch (sub) {
    case 0x0:
        if (t == 3) return allowed(ea, kDataAlt) ? make(M68K_K_MOVE_FROM_SR, 2, ea) : kIllegal;
        return sized(M68K_K_NEGX, op, kDataAlt);
    case 0x2:
        if (t == 3) return kIllegal;
        return sized(M68K_K_CLR, op, kDataAlt);
    case 0x4:
        if (t == 3) return allowed(ea, kData) ? make(M68K_K_MOVE_TO_CCR, 2, ea) : kIllegal;
        return sized(M68K_K_NEG, op, kDataAlt);
    case 0x6:
        if (t == 3) return allowed(ea, kData) ? make(M68K_K_MOVE_TO_SR, 2, ea) : kIllegal;
        return sized(M68K_K_NOT, op, kDataAlt);
    case 0x8:
        if (t == 0) return allowed(ea, kDataAlt) ? make(M68K_K_NBCD, 1, ea) : kIllegal;
        if (t == 1) {
            // SWAP occupies the Dn slot of PEA. The control modes never include Dn, so the two
            // cannot clash: 0x4841 is SWAP D1 and 0x4851 is PEA (A1).
            if (ea == M68K_EA_DN) return make(M68K_K_SWAP, 4, ea);
            return allowed(ea, kCtrl) ? make(M68K_K_PEA, 4, ea) : kIllegal;
        }
        // EXT likewise takes the Dn slot of MOVEM, with t 2 for word and 3 for long.
        if (ea == M68K_EA_DN) return make(M68K_K_EXT, t == 2 ? 2 : 4, ea);
        // Storing registers allows predecrement for pushes; the loading form under 0xC allows
        // postincrement and PC-relative sources instead.
        return allowed(ea, kCtrlAlt | (1u << M68K_EA_PREDEC)) ? make(M68K_K_MOVEM_RM, t == 2 ? 2 : 4, ea) : kIllegal;
    case 0xA:
        // This word would otherwise reach TAS with an immediate operand and come back as kIllegal.
        // Testing it first gives it its own kind and the mnemonic "illegal" rather than "dc.w".
        if (op == 0x4AFC) return make(M68K_K_ILLEGAL_OP);
        if (t == 3) return allowed(ea, kDataAlt) ? make(M68K_K_TAS, 1, ea) : kIllegal;
        return sized(M68K_K_TST, op, kDataAlt);
    case 0xC:
        if (t < 2) return kIllegal;
        return allowed(ea, kCtrl | (1u << M68K_EA_POSTINC)) ? make(M68K_K_MOVEM_MR, t == 2 ? 2 : 4, ea) : kIllegal;
    case 0xE:
        if (t == 2) return allowed(ea, kCtrl) ? make(M68K_K_JSR, 0, ea) : kIllegal;
        if (t == 3) return allowed(ea, kCtrl) ? make(M68K_K_JMP, 0, ea) : kIllegal;
        if (t == 1) {
            // The low six bits split into 16 trap numbers, then runs of eight words with the
            // register in the low three bits, then single instructions from 0x30. The tests must
            // stay in ascending order, as each checks only its upper limit.
            uint32_t lo = op & 0x3F;
            if (lo < 0x10) return make(M68K_K_TRAP);
            if (lo < 0x18) return make(M68K_K_LINK, 2);
            if (lo < 0x20) return make(M68K_K_UNLK, 4);
            if (lo < 0x28) return make(M68K_K_MOVE_TO_USP, 4);
            if (lo < 0x30) return make(M68K_K_MOVE_FROM_USP, 4);
            switch (lo) {
            case 0x30: return make(M68K_K_RESET);
            case 0x31: return make(M68K_K_NOP);
            case 0x32: return make(M68K_K_STOP, 2);
            case 0x33: return make(M68K_K_RTE);
            case 0x35: return make(M68K_K_RTS);
            case 0x36: return make(M68K_K_TRAPV);
            case 0x37: return make(M68K_K_RTR);
            // Includes 0x34, which is RTD on the 68010 and not an instruction of the 68000.
            default: return kIllegal;
            }
        }
        return kIllegal;
    default:
        return kIllegal;
    }
}

// Size 3 marks the conditional group. There the An mode, which Scc cannot use, selects DBcc
// instead.
M68kOpInfo decode_line5(uint32_t op) {
    int ea = ea_of(op);
    if (((op >> 6) & 3) == 3) {
        if (((op >> 3) & 7) == 1) return make(M68K_K_DBCC, 2);
        return allowed(ea, kDataAlt) ? make(M68K_K_SCC, 1, ea) : kIllegal;
    }
    // An is a valid target for the quick forms, as word or long; sized() turns down the byte case.
    return sized(op & 0x100 ? M68K_K_SUBQ : M68K_K_ADDQ, op, kAlt);
}

// Lines 8, 9, B, C, D: the register/<ea> arithmetic group.
M68kOpInfo decode_arith(uint32_t op) {
    uint32_t line = op >> 12;
    uint32_t opmode = (op >> 6) & 7;
    uint32_t mode = (op >> 3) & 7;
    int ea = ea_of(op);
    if (opmode == 3 || opmode == 7) {
        uint8_t sz = opmode == 3 ? 2 : 4;
        switch (line) {
        case 0x8: return allowed(ea, kData) ? make(opmode == 3 ? M68K_K_DIVU : M68K_K_DIVS, 2, ea) : kIllegal;
        case 0xC: return allowed(ea, kData) ? make(opmode == 3 ? M68K_K_MULU : M68K_K_MULS, 2, ea) : kIllegal;
        case 0x9: return allowed(ea, kAll) ? make(M68K_K_SUBA, sz, ea) : kIllegal;
        case 0xB: return allowed(ea, kAll) ? make(M68K_K_CMPA, sz, ea) : kIllegal;
        default: return allowed(ea, kAll) ? make(M68K_K_ADDA, sz, ea) : kIllegal;
        }
    }
    // Opmodes 3 and 7 are gone, so the low two bits are 0 to 2 and give 1, 2 or 4. Opmode 6, for
    // example, gives 1 << 2, a long.
    uint8_t sz = static_cast<uint8_t>(1u << (opmode & 3));
    if (opmode < 3) {
        switch (line) {
        case 0x8: return allowed(ea, kData) ? make(M68K_K_OR_ER, sz, ea) : kIllegal;
        case 0xC: return allowed(ea, kData) ? make(M68K_K_AND_ER, sz, ea) : kIllegal;
        case 0x9:
        case 0xB:
        case 0xD:
            // The same as kAll with the byte access to An removed. OR and AND above never accept
            // An at all.
            if (ea < 0 || (ea == M68K_EA_AN && sz == 1)) return kIllegal;
            return make(line == 0x9 ? M68K_K_SUB_ER : line == 0xB ? M68K_K_CMP : M68K_K_ADD_ER, sz, ea);
        }
    }
    // opmode 4-6: register to <ea>, or the two-register forms
    if (line == 0xB) {
        // CMP has no register-to-memory form, so EOR uses these opmodes. EOR may also target Dn,
        // which is why line B is settled before the two-register forms below.
        if (mode == 1) return make(M68K_K_CMPM, sz);
        return allowed(ea, kDataAlt) ? make(M68K_K_EOR, sz, ea) : kIllegal;
    }
    // A register as destination would only repeat the opposite direction, so these modes encode
    // other instructions. Mode 0 works between data registers and mode 1, except for EXG, between
    // predecremented memory operands.
    if (mode <= 1) {
        switch (line) {
        case 0x8: return opmode == 4 ? make(mode ? M68K_K_SBCD_MM : M68K_K_SBCD_RR, 1) : kIllegal;
        case 0xC:
            if (opmode == 4) return make(mode ? M68K_K_ABCD_MM : M68K_K_ABCD_RR, 1);
            // EXG spreads over two opmodes: 5 with mode 0 or 1 swaps registers of the same sort,
            // and 6 with mode 1 swaps a data with an address register. 0xC140, 0xC148 and 0xC188
            // are the three patterns.
            if (opmode == 5) return make(mode ? M68K_K_EXG_AA : M68K_K_EXG_DD, 4);
            return mode ? make(M68K_K_EXG_DA, 4) : kIllegal;
        case 0x9: return make(mode ? M68K_K_SUBX_MM : M68K_K_SUBX_RR, sz);
        default: return make(mode ? M68K_K_ADDX_MM : M68K_K_ADDX_RR, sz);
        }
    }
    if (!allowed(ea, kMemAlt)) return kIllegal;
    switch (line) {
    case 0x8: return make(M68K_K_OR_RE, sz, ea);
    case 0xC: return make(M68K_K_AND_RE, sz, ea);
    case 0x9: return make(M68K_K_SUB_RE, sz, ea);
    default: return make(M68K_K_ADD_RE, sz, ea);
    }
}

// Size 3 selects the memory form, which shifts a word. Its shift type is in bits 9-10, where the
// register form keeps its count, while the register form has the type in bits 3-4.
M68kOpInfo decode_lineE(uint32_t op) {
    if (((op >> 6) & 3) == 3) {
        if (op & 0x800) return kIllegal;
        int ea = ea_of(op);
        if (!allowed(ea, kMemAlt)) return kIllegal;
        M68kOpInfo i = make(M68K_K_SHIFT_MEM, 2, ea);
        i.shift = static_cast<uint8_t>((op >> 9) & 3);
        i.left = static_cast<uint8_t>((op >> 8) & 1);
        return i;
    }
    // Size 3 has returned, so the size is never 0 here. 0xE388 decodes as long, type 1, left, with
    // an immediate count.
    M68kOpInfo i = make(M68K_K_SHIFT_REG, static_cast<uint8_t>(size_field(op)), M68K_EA_DN);
    i.shift = static_cast<uint8_t>((op >> 3) & 3);
    i.left = static_cast<uint8_t>((op >> 8) & 1);
    // Set when bits 9-11 name a data register holding the count, clear when they are the count
    // itself.
    i.count_reg = static_cast<uint8_t>((op >> 5) & 1);
    return i;
}

// Mnemonics in kind order; each row names its kind so that a row out of
// place fails to compile rather than mislabel an instruction.
struct KindName {
    M68kKind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {M68K_K_ILLEGAL, "dc.w"}, {M68K_K_LINEA, "dc.w"}, {M68K_K_LINEF, "dc.w"},
    {M68K_K_ORI, "ori"}, {M68K_K_ANDI, "andi"}, {M68K_K_SUBI, "subi"}, {M68K_K_ADDI, "addi"}, {M68K_K_EORI, "eori"},
    {M68K_K_CMPI, "cmpi"},
    {M68K_K_ORI_CCR, "ori"}, {M68K_K_ANDI_CCR, "andi"}, {M68K_K_EORI_CCR, "eori"},
    {M68K_K_ORI_SR, "ori"}, {M68K_K_ANDI_SR, "andi"}, {M68K_K_EORI_SR, "eori"},
    {M68K_K_BTST_I, "btst"}, {M68K_K_BCHG_I, "bchg"}, {M68K_K_BCLR_I, "bclr"}, {M68K_K_BSET_I, "bset"},
    {M68K_K_BTST_R, "btst"}, {M68K_K_BCHG_R, "bchg"}, {M68K_K_BCLR_R, "bclr"}, {M68K_K_BSET_R, "bset"},
    {M68K_K_MOVEP_MR, "movep"}, {M68K_K_MOVEP_RM, "movep"},
    {M68K_K_MOVE, "move"}, {M68K_K_MOVEA, "movea"},
    {M68K_K_NEGX, "negx"}, {M68K_K_CLR, "clr"}, {M68K_K_NEG, "neg"}, {M68K_K_NOT, "not"},
    {M68K_K_MOVE_FROM_SR, "move"}, {M68K_K_MOVE_TO_CCR, "move"}, {M68K_K_MOVE_TO_SR, "move"},
    {M68K_K_NBCD, "nbcd"}, {M68K_K_SWAP, "swap"}, {M68K_K_PEA, "pea"}, {M68K_K_EXT, "ext"},
    {M68K_K_MOVEM_RM, "movem"}, {M68K_K_MOVEM_MR, "movem"},
    {M68K_K_TST, "tst"}, {M68K_K_TAS, "tas"}, {M68K_K_ILLEGAL_OP, "illegal"},
    {M68K_K_TRAP, "trap"}, {M68K_K_LINK, "link"}, {M68K_K_UNLK, "unlk"}, {M68K_K_MOVE_TO_USP, "move"},
    {M68K_K_MOVE_FROM_USP, "move"},
    {M68K_K_RESET, "reset"}, {M68K_K_NOP, "nop"}, {M68K_K_STOP, "stop"}, {M68K_K_RTE, "rte"}, {M68K_K_RTS, "rts"},
    {M68K_K_TRAPV, "trapv"}, {M68K_K_RTR, "rtr"},
    {M68K_K_JSR, "jsr"}, {M68K_K_JMP, "jmp"}, {M68K_K_CHK, "chk"}, {M68K_K_LEA, "lea"},
    {M68K_K_ADDQ, "addq"}, {M68K_K_SUBQ, "subq"}, {M68K_K_SCC, "scc"}, {M68K_K_DBCC, "dbcc"},
    {M68K_K_BRA, "bra"}, {M68K_K_BSR, "bsr"}, {M68K_K_BCC, "bcc"},
    {M68K_K_MOVEQ, "moveq"},
    {M68K_K_OR_ER, "or"}, {M68K_K_OR_RE, "or"}, {M68K_K_DIVU, "divu"}, {M68K_K_DIVS, "divs"},
    {M68K_K_SBCD_RR, "sbcd"}, {M68K_K_SBCD_MM, "sbcd"},
    {M68K_K_SUB_ER, "sub"}, {M68K_K_SUB_RE, "sub"}, {M68K_K_SUBA, "suba"}, {M68K_K_SUBX_RR, "subx"},
    {M68K_K_SUBX_MM, "subx"},
    {M68K_K_CMP, "cmp"}, {M68K_K_CMPA, "cmpa"}, {M68K_K_EOR, "eor"}, {M68K_K_CMPM, "cmpm"},
    {M68K_K_AND_ER, "and"}, {M68K_K_AND_RE, "and"}, {M68K_K_MULU, "mulu"}, {M68K_K_MULS, "muls"},
    {M68K_K_ABCD_RR, "abcd"}, {M68K_K_ABCD_MM, "abcd"},
    {M68K_K_EXG_DD, "exg"}, {M68K_K_EXG_AA, "exg"}, {M68K_K_EXG_DA, "exg"},
    {M68K_K_ADD_ER, "add"}, {M68K_K_ADD_RE, "add"}, {M68K_K_ADDA, "adda"}, {M68K_K_ADDX_RR, "addx"},
    {M68K_K_ADDX_MM, "addx"},
    {M68K_K_SHIFT_REG, "shift"}, {M68K_K_SHIFT_MEM, "shift"},
};
// The order check below only sees rows that exist. Without this one, a missing last row would pass
// it and a lookup could run off the end.
static_assert(std::size(kKindNames) == M68K_K_COUNT, "one mnemonic per instruction kind");

// m68k_kind_mnemonic indexes the table directly by kind, so row k has to describe kind k.
constexpr bool kind_names_in_order() {
    for (size_t k = 0; k < std::size(kKindNames); k++)
        if (kKindNames[k].kind != k) return false;
    return true;
}
static_assert(kind_names_in_order(), "mnemonic rows follow M68kKind");

// Effective-address calculation time, byte/word and long.
unsigned ea_time(int ea, int size) {
    // Both tables follow M68kEa order. Long costs 4 more for each memory or immediate operand, for
    // the second word on the 16-bit bus, and predecrement costs 2 more than postincrement.
    static const uint8_t bw[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    static const uint8_t l[12] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    // Instructions without a general operand cost nothing here, which lets m68k_base_cycles ask
    // for the time before it looks at the kind.
    if (ea < 0) return 0;
    return size == 4 ? l[ea] : bw[ea];
}

// MOVE destination write time (no extra cycle for -(An) as a destination).
unsigned move_dst_time(int ea, int size) {
    // Only nine entries and no range check: ea must be 0 to 8. decode_move guarantees that by
    // accepting only kDataAlt destinations.
    static const uint8_t bw[9] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
    static const uint8_t l[9] = {0, 0, 8, 8, 8, 12, 14, 12, 16};
    return size == 4 ? l[ea] : bw[ea];
}

// Costs of the instructions whose time depends on the addressing mode
// alone (the control modes and MOVEM's), indexed by M68kEa up to d8(PC,Xn).
using CtrlTimes = uint8_t[11];
// Zeros stand for modes the decoder refuses. Each PEA entry is the LEA entry plus 8, the cost of
// pushing a long.
constexpr CtrlTimes kPeaTime = {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20};
constexpr CtrlTimes kLeaTime = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12};
constexpr CtrlTimes kJmpTime = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14};
// The JMP time plus 8 throughout, for pushing the return address.
constexpr CtrlTimes kJsrTime = {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22};
constexpr CtrlTimes kMovemRmTime = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0};
// Each mode shared with the storing form costs 4 more, as the 68000 reads one extra word when
// loading. The time per register is not included in either table.
constexpr CtrlTimes kMovemMrTime = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18};

// The bound matters as well as the sign: the immediate mode is index 11, one past the end of these
// tables.
unsigned ctrl_time(int ea, const CtrlTimes& t) { return ea >= 0 && ea < 11 ? t[ea] : 0; }

// Sources that need no operand read from data memory. Long arithmetic on them has a base of 8
// instead of 6.
bool reg_or_imm(int ea) { return ea == M68K_EA_DN || ea == M68K_EA_AN || ea == M68K_EA_IMM; }

}  // namespace

// Modes 0 to 6 are their own index; mode 7 uses the register field to pick one of five more, so
// mode 7 with register 1 gives 8, absolute long. Registers 5 to 7 have no meaning there.
int m68k_ea_index(uint32_t mode, uint32_t reg) {
    if (mode < 7) return static_cast<int>(mode);
    if (reg <= 4) return static_cast<int>(7 + reg);
    return M68K_EA_NONE;
}

const char* m68k_kind_mnemonic(unsigned kind) { return kind < M68K_K_COUNT ? kKindNames[kind].name : "dc.w"; }

M68kOpInfo m68k_decode(uint32_t opcode) {
    uint32_t op = opcode & 0xFFFF;
    switch (op >> 12) {
    case 0x0: return decode_line0(op);
    case 0x1:
    case 0x2:
    case 0x3: return decode_move(op);
    case 0x4: return decode_line4(op);
    case 0x5: return decode_line5(op);
    case 0x6: {
        uint32_t cc = (op >> 8) & 0xF;
        // The size is that of the displacement. A zero low byte means a word displacement follows;
        // any other value, 0xFF included, is the displacement itself.
        uint8_t sz = (op & 0xFF) == 0 ? 2 : 1;
        // Conditions 0 and 1 (true and false) would be pointless on a branch, so the encoding uses
        // them for BRA and BSR.
        return make(cc == 0 ? M68K_K_BRA : cc == 1 ? M68K_K_BSR : M68K_K_BCC, sz);
    }
    case 0x7: return (op & 0x100) ? kIllegal : make(M68K_K_MOVEQ, 4, M68K_EA_DN);
    case 0xA: return make(M68K_K_LINEA);
    case 0xE: return decode_lineE(op);
    case 0xF: return make(M68K_K_LINEF);
    default: return decode_arith(op);
    }
}

// Gives the part of the time known from the opcode alone. Whatever depends on register contents or
// on a branch's outcome has to be added while the instruction runs. i must be the decoding of the
// same word.
unsigned m68k_base_cycles(const M68kOpInfo& i, uint32_t op) {
    const int ea = i.ea;
    const int sz = i.size;
    const unsigned et = ea_time(ea, sz);
    const bool dn = ea == M68K_EA_DN;
    switch (i.kind) {
    // Words that only raise an exception cost nothing themselves (line A/F
    // the one fetch); the interpreter adds the exception's time on top.
    case M68K_K_ILLEGAL:
    case M68K_K_ILLEGAL_OP: return 0;
    case M68K_K_LINEA:
    case M68K_K_LINEF: return 4;
    case M68K_K_ORI:
    case M68K_K_ANDI:
    case M68K_K_SUBI:
    case M68K_K_ADDI:
    case M68K_K_EORI:
        if (dn) return sz == 4 ? 16 : 8;
        // Reading, changing and writing memory: ADDI.L to (A0) is 20 + 8 = 28.
        return (sz == 4 ? 20 : 12) + et;
    case M68K_K_CMPI:
        // CMPI writes nothing back, so its memory and long register forms are cheaper than those
        // of the group above.
        if (dn) return sz == 4 ? 14 : 8;
        return (sz == 4 ? 12 : 8) + et;
    case M68K_K_ORI_CCR:
    case M68K_K_ANDI_CCR:
    case M68K_K_EORI_CCR:
    case M68K_K_ORI_SR:
    case M68K_K_ANDI_SR:
    case M68K_K_EORI_SR: return 20;
    case M68K_K_BTST_I: return dn ? 10 : 8 + et;
    case M68K_K_BCHG_I:
    case M68K_K_BSET_I: return dn ? 12 : 12 + et;
    case M68K_K_BCLR_I: return dn ? 14 : 12 + et;
    // The immediate operand needs its own value: the general formula would give 4 + 4 = 8, not 10.
    case M68K_K_BTST_R: return dn ? 6 : ea == M68K_EA_IMM ? 10 : 4 + et;
    case M68K_K_BCHG_R:
    case M68K_K_BSET_R: return dn ? 8 : 8 + et;
    case M68K_K_BCLR_R: return dn ? 10 : 8 + et;
    case M68K_K_MOVEP_MR:
    case M68K_K_MOVEP_RM: return sz == 4 ? 24 : 16;
    // Source and destination are timed separately. MOVE.W (A0)+,-(A1) is 4 + 4 + 4 = 12, and
    // MOVE.L D0 to an absolute long address is 4 + 0 + 16 = 20.
    case M68K_K_MOVE: return 4 + et + move_dst_time(i.ea2, sz);
    case M68K_K_MOVEA: return 4 + et;
    case M68K_K_NEGX:
    case M68K_K_CLR:
    case M68K_K_NEG:
    case M68K_K_NOT:
        if (dn) return sz == 4 ? 6 : 4;
        // CLR is charged like the rest because the 68000 reads the memory operand before clearing
        // it.
        return (sz == 4 ? 12 : 8) + et;
    case M68K_K_MOVE_FROM_SR: return dn ? 6 : 8 + et;
    case M68K_K_MOVE_TO_CCR:
    case M68K_K_MOVE_TO_SR: return 12 + et;
    case M68K_K_NBCD: return dn ? 6 : 8 + et;
    case M68K_K_SWAP:
    case M68K_K_EXT: return 4;
    case M68K_K_PEA: return ctrl_time(ea, kPeaTime);
    case M68K_K_LEA: return ctrl_time(ea, kLeaTime);
    case M68K_K_JMP: return ctrl_time(ea, kJmpTime);
    case M68K_K_JSR: return ctrl_time(ea, kJsrTime);
    case M68K_K_MOVEM_RM: return ctrl_time(ea, kMovemRmTime);
    case M68K_K_MOVEM_MR: return ctrl_time(ea, kMovemMrTime);
    case M68K_K_TST: return 4 + et;
    case M68K_K_TAS: return dn ? 4 : 10 + et;
    case M68K_K_TRAP: return 34;
    case M68K_K_LINK: return 16;
    case M68K_K_UNLK: return 12;
    case M68K_K_MOVE_TO_USP:
    case M68K_K_MOVE_FROM_USP: return 4;
    case M68K_K_RESET: return 132;
    case M68K_K_NOP: return 4;
    case M68K_K_STOP: return 4;
    case M68K_K_RTE: return 20;
    case M68K_K_RTS: return 16;
    case M68K_K_TRAPV: return 4;
    case M68K_K_RTR: return 20;
    case M68K_K_CHK: return 10 + et;
    case M68K_K_ADDQ:
    case M68K_K_SUBQ:
        if (dn) return sz == 4 ? 8 : 4;
        // An address register is always changed as a whole 32 bits, so the word form costs as much
        // as the long one.
        if (ea == M68K_EA_AN) return 8;
        return (sz == 4 ? 12 : 8) + et;
    case M68K_K_SCC: return dn ? 4 : 8 + et;
    case M68K_K_DBCC: return 10;
    case M68K_K_BRA:
    // The time of a taken branch; a branch not taken has a different cost, which only the running
    // instruction can settle.
    case M68K_K_BCC: return 10;
    case M68K_K_BSR: return 18;
    case M68K_K_MOVEQ: return 4;
    case M68K_K_OR_ER:
    case M68K_K_AND_ER:
    case M68K_K_SUB_ER:
    case M68K_K_ADD_ER:
        // ADD.L (A0),D0 is 6 + 8 = 14, ADD.L D1,D0 is 8, and ADD.L with an immediate is 8 + 8 =
        // 16.
        if (sz == 4) return (reg_or_imm(ea) ? 8 : 6) + et;
        return 4 + et;
    case M68K_K_CMP: return (sz == 4 ? 6 : 4) + et;
    case M68K_K_OR_RE:
    case M68K_K_AND_RE:
    case M68K_K_SUB_RE:
    case M68K_K_ADD_RE: return (sz == 4 ? 12 : 8) + et;
    case M68K_K_EOR:
        if (dn) return sz == 4 ? 8 : 4;
        return (sz == 4 ? 12 : 8) + et;
    case M68K_K_SUBA:
    case M68K_K_ADDA:
        if (sz == 4) return (reg_or_imm(ea) ? 8 : 6) + et;
        // A word source is sign-extended and added as a long, so this costs more than the 4 of a
        // word ADD.
        return 8 + et;
    case M68K_K_CMPA: return 6 + et;
    case M68K_K_CMPM: return sz == 4 ? 20 : 12;
    // The published maximum times of both divides, the same for any operands.
    case M68K_K_DIVU: return 140 + et;
    case M68K_K_DIVS: return 158 + et;
    case M68K_K_MULU:
    // The fixed part only; the 68000 adds 2 cycles for each operand bit that counts, known only at
    // run time.
    case M68K_K_MULS: return 38 + et;
    case M68K_K_SBCD_RR:
    case M68K_K_ABCD_RR: return 6;
    case M68K_K_SBCD_MM:
    case M68K_K_ABCD_MM: return 18;
    case M68K_K_SUBX_RR:
    case M68K_K_ADDX_RR: return sz == 4 ? 8 : 4;
    case M68K_K_SUBX_MM:
    case M68K_K_ADDX_MM: return sz == 4 ? 30 : 18;
    case M68K_K_EXG_DD:
    case M68K_K_EXG_AA:
    case M68K_K_EXG_DA: return 6;
    // Time for a count of zero. Each position shifted adds 2, so a long shift by 8 comes to 8 + 16
    // = 24.
    case M68K_K_SHIFT_REG: return sz == 4 ? 8 : 6;
    // Complete as it stands, since a memory shift always moves by one bit.
    case M68K_K_SHIFT_MEM: return 8 + et;
    // No case needs the opcode word itself, so the cast only quiets the unused-parameter warning.
    default: (void)op; return 4;
    }
}

// The first call decodes all 65536 words; later calls return the same static array, which the
// caller must not free.
const uint8_t* m68k_cycle_table(void) {
    static uint8_t table[0x10000];
    static bool filled = false;
    if (!filled) {
        // A byte is enough: the dearest entry is DIVS from an absolute long address, 158 + 12 =
        // 170.
        for (uint32_t op = 0; op < 0x10000; op++) table[op] = static_cast<uint8_t>(m68k_base_cycles(m68k_decode(op), op));
        filled = true;
    }
    return table;
}
