/*
 * Decodes one 68000 instruction by moving a cursor over its words in the ROM image. insn_decode
 * takes the opcode word, lets the shared decoder classify it, then reads the extension words in
 * the order they lie in memory, since each read moves the cursor. The final cursor position gives
 * the length, and a failed read anywhere makes the whole instruction untranslatable. insn_text is
 * separate and goes through the disassembler and the global disasm_image.
 */
#include "tools/recompiler/insn.h"

#include "m68k/m68k.h"

namespace {

// Only the low byte counts, so callers may pass a whole word. 0xFE becomes 0xFFFFFFFE, and adding
// that wraps around to a step back by 2.
uint32_t sx8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
uint32_t sx16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// Reading cursor whose ok flag, once false, stays false, so callers can read on and test it once
// at the end.
struct Fetch {
    const GuestImage& image;
    CodeRegion region;
    uint32_t pc;
    bool ok = true;
    uint32_t w16() {
        uint16_t w = 0xFFFF;
        // The region must match as well as be readable, so an instruction can't run from one code
        // region into another. A failed read yields 0xFFFF.
        if (code_region(pc) != region || !image_read16(image, pc, &w)) ok = false;
        pc += 2;
        return w;
    }
    uint32_t w32() {
        // The high word is read in its own statement because C++ leaves the order of the two sides
        // of | open.
        uint32_t hi = w16();
        return (hi << 16) | w16();
    }
};

EaOperand parse_ea(Fetch& f, int mode, int reg, int size) {
    EaOperand e;
    e.mode = mode;
    e.reg = reg;
    switch (mode) {
    case M68K_EA_DISP: e.value = sx16(f.w16()); break;
    case M68K_EA_INDEX:
    case M68K_EA_PCINDEX: {
        // PC-relative operands count from the address of their extension word, so the base is
        // taken before the fetch moves pc. With the word at 0x1002 and d8 = 0xFE, the value is
        // 0x1000.
        uint32_t base = f.pc;
        uint32_t ext = f.w16();
        e.index = static_cast<int>((ext >> 12) & 15);
        e.index_long = (ext & 0x800) != 0;
        e.value = (mode == M68K_EA_PCINDEX ? base : 0) + sx8(ext);
        break;
    }
    case M68K_EA_ABSW: e.value = sx16(f.w16()); break;
    case M68K_EA_ABSL: e.value = f.w32(); break;
    case M68K_EA_PCDISP: {
        uint32_t base = f.pc;
        e.value = base + sx16(f.w16());
        break;
    }
    case M68K_EA_IMM:
        // A byte immediate still takes a whole word, of which the low byte counts.
        if (size == 4) e.value = f.w32();
        else if (size == 2) e.value = f.w16();
        else e.value = f.w16() & 0xFF;
        break;
    default: break;
    }
    return e;
}

}  // namespace

uint32_t insn_next(const Insn& insn) { return insn.address + insn.length; }

bool insn_decode(const GuestImage& image, uint32_t address, Insn* out) {
    Insn& in = *out;
    in = Insn{};
    in.address = address;
    // Set before the first fetch, so that the early returns leave this flow and the default length
    // of 2.
    in.flow = kFlowUntranslated;
    Fetch f{image, code_region(address), address};
    if (f.region == kRegionNone) return false;
    const uint32_t op = f.w16();
    if (!f.ok) return false;
    in.opcode = op;
    in.info = m68k_decode(op);
    const M68kOpInfo& i = in.info;
    const int sz = i.size;
    const int reg = static_cast<int>(op & 7);
    in.cycles = m68k_cycle_table()[op];
    in.flow = kFlowNext;
    auto ea = [&](int size) { in.src = parse_ea(f, i.ea, reg, size); };

    switch (i.kind) {
    case M68K_K_ILLEGAL:
    case M68K_K_ILLEGAL_OP:
    case M68K_K_LINEA:
    case M68K_K_LINEF: in.flow = kFlowException; break;
    case M68K_K_ORI: case M68K_K_ANDI: case M68K_K_SUBI: case M68K_K_ADDI: case M68K_K_EORI: case M68K_K_CMPI:
        // The immediate comes before the extension words of the operand; swapping these two reads
        // would mix them up.
        in.ext = sz == 4 ? f.w32() : sz == 2 ? f.w16() : (f.w16() & 0xFF);
        ea(sz);
        break;
    case M68K_K_ORI_CCR: case M68K_K_ANDI_CCR: case M68K_K_EORI_CCR: in.ext = f.w16() & 0xFF; break;
    case M68K_K_ORI_SR: case M68K_K_ANDI_SR: case M68K_K_EORI_SR:
        in.ext = f.w16();
        in.flow = kFlowSrWrite;
        break;
    case M68K_K_BTST_I: case M68K_K_BCHG_I: case M68K_K_BCLR_I: case M68K_K_BSET_I:
        in.ext = f.w16() & 0xFF;
        ea(1);
        break;
    case M68K_K_BTST_R: case M68K_K_BCHG_R: case M68K_K_BCLR_R: case M68K_K_BSET_R: ea(1); break;
    case M68K_K_MOVEP_MR: case M68K_K_MOVEP_RM: in.ext = sx16(f.w16()); break;
    case M68K_K_MOVE:
        ea(sz);
        // The destination's extension words follow the source's, and its register sits in bits
        // 9-11 of the opcode.
        in.dst = parse_ea(f, i.ea2, static_cast<int>((op >> 9) & 7), sz);
        break;
    case M68K_K_MOVEA: ea(sz); break;
    case M68K_K_MOVE_TO_SR:
        ea(2);
        in.flow = kFlowSrWrite;
        break;
    case M68K_K_MOVEM_RM: case M68K_K_MOVEM_MR:
        in.ext = f.w16();
        ea(sz);
        break;
    case M68K_K_TRAP: case M68K_K_TRAPV: case M68K_K_RESET: in.flow = kFlowUntranslated; break;
    case M68K_K_STOP:
        // The operand word is dropped, but reading it makes the length 4.
        f.w16();
        in.flow = kFlowUntranslated;
        break;
    case M68K_K_LINK: in.ext = sx16(f.w16()); break;
    case M68K_K_RTE: case M68K_K_RTS: case M68K_K_RTR: in.flow = kFlowReturn; break;
    case M68K_K_JSR: case M68K_K_JMP:
        ea(4);
        in.flow = i.kind == M68K_K_JSR ? kFlowCall : kFlowJump;
        // Only these modes give an address without a register; the others are known at run time
        // only.
        if (in.src.mode == M68K_EA_ABSW || in.src.mode == M68K_EA_ABSL || in.src.mode == M68K_EA_PCDISP) {
            in.target = in.src.value;
            in.has_target = true;
        }
        break;
    case M68K_K_DBCC: {
        uint32_t base = f.pc;
        in.target = base + sx16(f.w16());
        in.has_target = true;
        in.flow = kFlowCondBranch;
        break;
    }
    case M68K_K_BRA: case M68K_K_BSR: case M68K_K_BCC: {
        uint32_t base = f.pc;
        // The low opcode byte is the displacement, counted from the address after the opcode:
        // 0x60FE at 0x1000 branches to itself. Zero means that a displacement word follows,
        // counted from the same base.
        uint32_t disp = sx8(op);
        if ((op & 0xFF) == 0) disp = sx16(f.w16());
        in.target = base + disp;
        in.has_target = true;
        in.flow = i.kind == M68K_K_BRA ? kFlowBranch : i.kind == M68K_K_BSR ? kFlowCall : kFlowCondBranch;
        break;
    }
    case M68K_K_SHIFT_MEM: ea(2); break;
    case M68K_K_SHIFT_REG: case M68K_K_MOVEQ: case M68K_K_SWAP: case M68K_K_EXT: case M68K_K_UNLK:
    case M68K_K_MOVE_TO_USP: case M68K_K_MOVE_FROM_USP: case M68K_K_NOP: case M68K_K_EXG_DD: case M68K_K_EXG_AA:
    case M68K_K_EXG_DA: case M68K_K_SBCD_RR: case M68K_K_SBCD_MM: case M68K_K_ABCD_RR: case M68K_K_ABCD_MM:
    case M68K_K_ADDX_RR: case M68K_K_ADDX_MM: case M68K_K_SUBX_RR: case M68K_K_SUBX_MM: case M68K_K_CMPM:
        break;
    case M68K_K_MOVE_FROM_SR: case M68K_K_MOVE_TO_CCR: case M68K_K_CHK: case M68K_K_DIVU: case M68K_K_DIVS:
    case M68K_K_MULU: case M68K_K_MULS:
        ea(2);
        break;
    case M68K_K_PEA: case M68K_K_LEA: ea(4); break;
    case M68K_K_NBCD: case M68K_K_TAS: case M68K_K_SCC: ea(1); break;
    default:  // sized <ea> forms: NEGX CLR NEG NOT TST ADDQ SUBQ, the ER/RE forms, ADDA SUBA CMPA
        ea(sz);
        break;
    }
    in.length = f.pc - address;
    // The switch may already have set a flow or a target from filler words, so callers must look
    // at the result before using target.
    if (!f.ok) {
        in.flow = kFlowUntranslated;
        in.length = 2;
        return false;
    }
    // The translation-time part of the run-time costs.
    if (i.kind == M68K_K_MOVEM_RM || i.kind == M68K_K_MOVEM_MR)
        in.cycles += static_cast<unsigned>(__builtin_popcount(in.ext & 0xFFFF)) * (sz == 4 ? 8 : 4);
    // A count field of 0 means 8: (0 - 1) & 7 is 7, plus 1 is 8, which adds 16 cycles. A field of
    // 3 adds 6. Counts held in a register are left to run time.
    if (i.kind == M68K_K_SHIFT_REG && !i.count_reg) in.cycles += 2 * ((((op >> 9) - 1) & 7) + 1);
    return true;
}

// Trailing backslashes are trimmed as well as spaces, since one at the end of a // comment would
// pull the next source line into it.
std::string insn_text(const GuestImage& image, uint32_t address, uint32_t* length) {
    const GuestImage* saved = disasm_image;
    disasm_image = &image;
    char buf[128];
    *length = m68k_disassemble(buf, address, M68K_CPU_TYPE_68000);
    disasm_image = saved;
    std::string s(buf);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\\')) s.pop_back();
    return s;
}
