// Motorola-syntax disassembler over the shared instruction decoder.
//
// Text: lower-case mnemonic with size suffix, padded to eight columns, then
// the operands separated by commas. Registers D0-D7, A0-A6, SP, SR, CCR,
// USP; numbers in $ hexadecimal. PC-relative operands and branches show the
// target address. Words without a 68000 meaning print as "dc.w $xxxx";
// ILLEGAL prints as "illegal".
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "m68k/decode.h"
#include "m68k/m68k.h"

namespace {

struct Text {
    char* buf;
    size_t len = 0;
    static constexpr size_t kMax = 100;
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(buf + len, kMax - len, fmt, ap);
        va_end(ap);
        if (n > 0) len = len + static_cast<size_t>(n) < kMax ? len + n : kMax - 1;
    }
};

struct Reader {
    uint32_t pc;
    uint32_t w16() {
        uint32_t v = m68k_read_disassembler_16(pc) & 0xFFFF;
        pc += 2;
        return v;
    }
    uint32_t w32() {
        uint32_t v = m68k_read_disassembler_32(pc);
        pc += 4;
        return v;
    }
};

const char* const kCond[16] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

const char* areg_name(uint32_t n) {
    static const char* const names[8] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "SP"};
    return names[n & 7];
}

char size_char(int size) { return size == 1 ? 'b' : size == 2 ? 'w' : 'l'; }

void mnemonic(Text& t, const char* name, int size = 0) {
    char m[16];
    if (size) std::snprintf(m, sizeof m, "%s.%c", name, size_char(size));
    else std::snprintf(m, sizeof m, "%s", name);
    t.add("%-8s", m);
}

void signed_hex(Text& t, int32_t v) {
    if (v < 0) t.add("-$%X", static_cast<uint32_t>(-static_cast<int64_t>(v)));
    else t.add("$%X", static_cast<uint32_t>(v));
}

void index_suffix(Text& t, uint32_t ext) {
    uint32_t r = (ext >> 12) & 7;
    if (ext & 0x8000) t.add(",%s.%c)", areg_name(r), ext & 0x800 ? 'l' : 'w');
    else t.add(",D%u.%c)", r, ext & 0x800 ? 'l' : 'w');
}

// One effective-address operand; reads its extension words.
void ea(Text& t, Reader& r, int mode, uint32_t reg, int size) {
    switch (mode) {
    case M68K_EA_DN: t.add("D%u", reg); break;
    case M68K_EA_AN: t.add("%s", areg_name(reg)); break;
    case M68K_EA_IND: t.add("(%s)", areg_name(reg)); break;
    case M68K_EA_POSTINC: t.add("(%s)+", areg_name(reg)); break;
    case M68K_EA_PREDEC: t.add("-(%s)", areg_name(reg)); break;
    case M68K_EA_DISP:
        signed_hex(t, static_cast<int16_t>(r.w16()));
        t.add("(%s)", areg_name(reg));
        break;
    case M68K_EA_INDEX: {
        uint32_t ext = r.w16();
        signed_hex(t, static_cast<int8_t>(ext));
        t.add("(%s", areg_name(reg));
        index_suffix(t, ext);
        break;
    }
    case M68K_EA_ABSW: t.add("$%X.w", r.w16()); break;
    case M68K_EA_ABSL: t.add("$%X.l", r.w32()); break;
    case M68K_EA_PCDISP: {
        uint32_t base = r.pc;
        t.add("$%X(PC)", base + static_cast<uint32_t>(static_cast<int16_t>(r.w16())));
        break;
    }
    case M68K_EA_PCINDEX: {
        uint32_t base = r.pc;
        uint32_t ext = r.w16();
        t.add("$%X(PC", base + static_cast<uint32_t>(static_cast<int8_t>(ext)));
        index_suffix(t, ext);
        break;
    }
    case M68K_EA_IMM:
        if (size == 4) t.add("#$%X", r.w32());
        else if (size == 1) t.add("#$%X", r.w16() & 0xFF);
        else t.add("#$%X", r.w16());
        break;
    default: t.add("?"); break;
    }
}

// A MOVEM register list: runs of registers joined with '-', groups with '/'.
void reglist(Text& t, uint32_t mask, bool reversed) {
    if (reversed) {
        uint32_t m = 0;
        for (int i = 0; i < 16; i++)
            if (mask & (1u << i)) m |= 1u << (15 - i);
        mask = m;
    }
    bool first = true;
    for (int group = 0; group < 2; group++) {
        int i = 0;
        while (i < 8) {
            if (!(mask & (1u << (group * 8 + i)))) {
                i++;
                continue;
            }
            int j = i;
            while (j + 1 < 8 && (mask & (1u << (group * 8 + j + 1)))) j++;
            if (!first) t.add("/");
            first = false;
            auto name = [&](int k) {
                if (group) t.add("%s", areg_name(k));
                else t.add("D%d", k);
            };
            name(i);
            if (j > i) {
                t.add("-");
                name(j);
            }
            i = j + 1;
        }
    }
    if (first) t.add("0");
}

void branch_target(Text& t, uint32_t target) { t.add("$%X", target); }

void decode_into(Text& t, Reader& r, uint32_t op) {
    const M68kOpInfo i = m68k_decode(op);
    const int sz = i.size;
    const uint32_t rx = (op >> 9) & 7;
    const uint32_t ry = op & 7;
    const char* const name = m68k_kind_mnemonic(i.kind);
    auto ea_op = [&](int size = -1) { ea(t, r, i.ea, ry, size < 0 ? sz : size); };
    switch (i.kind) {
    case M68K_K_ILLEGAL:
    case M68K_K_LINEA:
    case M68K_K_LINEF:
    default: mnemonic(t, name); t.add("$%04X", op); break;
    case M68K_K_ILLEGAL_OP:
    case M68K_K_RESET:
    case M68K_K_NOP:
    case M68K_K_RTE:
    case M68K_K_RTS:
    case M68K_K_TRAPV:
    case M68K_K_RTR: mnemonic(t, name); break;
    case M68K_K_ORI:
    case M68K_K_ANDI:
    case M68K_K_SUBI:
    case M68K_K_ADDI:
    case M68K_K_EORI:
    case M68K_K_CMPI:
        mnemonic(t, name, sz);
        ea(t, r, M68K_EA_IMM, 0, sz);
        t.add(",");
        ea_op();
        break;
    case M68K_K_ORI_CCR:
    case M68K_K_ANDI_CCR:
    case M68K_K_EORI_CCR: mnemonic(t, name); t.add("#$%X,CCR", r.w16() & 0xFF); break;
    case M68K_K_ORI_SR:
    case M68K_K_ANDI_SR:
    case M68K_K_EORI_SR: mnemonic(t, name); t.add("#$%X,SR", r.w16()); break;
    case M68K_K_BTST_I:
    case M68K_K_BCHG_I:
    case M68K_K_BCLR_I:
    case M68K_K_BSET_I:
        mnemonic(t, name, sz);
        t.add("#%u,", r.w16() & 0xFF);
        ea_op();
        break;
    case M68K_K_BTST_R:
    case M68K_K_BCHG_R:
    case M68K_K_BCLR_R:
    case M68K_K_BSET_R:
        mnemonic(t, name, sz);
        t.add("D%u,", rx);
        ea_op(1);
        break;
    case M68K_K_MOVEP_MR:
        mnemonic(t, name, sz);
        ea(t, r, M68K_EA_DISP, ry, 2);
        t.add(",D%u", rx);
        break;
    case M68K_K_MOVEP_RM:
        mnemonic(t, name, sz);
        t.add("D%u,", rx);
        ea(t, r, M68K_EA_DISP, ry, 2);
        break;
    case M68K_K_MOVE:
        mnemonic(t, name, sz);
        ea_op();
        t.add(",");
        ea(t, r, i.ea2, rx, sz);
        break;
    case M68K_K_NEGX:
    case M68K_K_CLR:
    case M68K_K_NEG:
    case M68K_K_NOT:
    case M68K_K_TST: mnemonic(t, name, sz); ea_op(); break;
    case M68K_K_NBCD:
    case M68K_K_TAS:
    case M68K_K_PEA:
    case M68K_K_JMP:
    case M68K_K_JSR: mnemonic(t, name); ea_op(); break;
    case M68K_K_SCC: {
        char n[8];
        std::snprintf(n, sizeof n, "s%s", kCond[(op >> 8) & 15]);
        mnemonic(t, n);
        ea_op();
        break;
    }
    case M68K_K_MOVE_FROM_SR: mnemonic(t, name, 2); t.add("SR,"); ea_op(); break;
    case M68K_K_MOVE_TO_CCR: mnemonic(t, name, 2); ea_op(); t.add(",CCR"); break;
    case M68K_K_MOVE_TO_SR: mnemonic(t, name, 2); ea_op(); t.add(",SR"); break;
    case M68K_K_SWAP: mnemonic(t, name); t.add("D%u", ry); break;
    case M68K_K_EXT: mnemonic(t, name, sz); t.add("D%u", ry); break;
    case M68K_K_LEA: mnemonic(t, name); ea_op(); t.add(",%s", areg_name(rx)); break;
    case M68K_K_MOVEM_RM: {
        uint32_t mask = r.w16();
        mnemonic(t, name, sz);
        reglist(t, mask, i.ea == M68K_EA_PREDEC);
        t.add(",");
        ea_op();
        break;
    }
    case M68K_K_MOVEM_MR: {
        uint32_t mask = r.w16();
        mnemonic(t, name, sz);
        ea_op();
        t.add(",");
        reglist(t, mask, false);
        break;
    }
    case M68K_K_TRAP: mnemonic(t, name); t.add("#%u", op & 15); break;
    case M68K_K_LINK:
        mnemonic(t, name);
        t.add("%s,#", areg_name(ry));
        signed_hex(t, static_cast<int16_t>(r.w16()));
        break;
    case M68K_K_UNLK: mnemonic(t, name); t.add("%s", areg_name(ry)); break;
    case M68K_K_MOVE_TO_USP: mnemonic(t, name); t.add("%s,USP", areg_name(ry)); break;
    case M68K_K_MOVE_FROM_USP: mnemonic(t, name); t.add("USP,%s", areg_name(ry)); break;
    case M68K_K_STOP: mnemonic(t, name); t.add("#$%X", r.w16()); break;
    case M68K_K_ADDQ:
    case M68K_K_SUBQ:
        mnemonic(t, name, sz);
        t.add("#%u,", rx ? rx : 8);
        ea_op();
        break;
    case M68K_K_DBCC: {
        uint32_t base = r.pc;
        uint32_t cc = (op >> 8) & 15;
        char n[8];
        std::snprintf(n, sizeof n, "db%s", cc == 1 ? "ra" : kCond[cc]);
        mnemonic(t, n);
        t.add("D%u,", ry);
        branch_target(t, base + static_cast<uint32_t>(static_cast<int16_t>(r.w16())));
        break;
    }
    case M68K_K_BRA:
    case M68K_K_BSR:
    case M68K_K_BCC: {
        uint32_t base = r.pc;
        bool wide = (op & 0xFF) == 0;
        char m[12];
        if (i.kind == M68K_K_BCC) std::snprintf(m, sizeof m, "b%s.%c", kCond[(op >> 8) & 15], wide ? 'w' : 's');
        else std::snprintf(m, sizeof m, "%s.%c", name, wide ? 'w' : 's');
        t.add("%-8s", m);
        int32_t disp = wide ? static_cast<int16_t>(r.w16()) : static_cast<int8_t>(op);
        branch_target(t, base + static_cast<uint32_t>(disp));
        break;
    }
    case M68K_K_MOVEQ:
        mnemonic(t, name);
        t.add("#");
        signed_hex(t, static_cast<int8_t>(op));
        t.add(",D%u", rx);
        break;
    // <ea>,Dn; CHK and the multiplies and divides decode as word-sized
    case M68K_K_OR_ER:
    case M68K_K_AND_ER:
    case M68K_K_SUB_ER:
    case M68K_K_ADD_ER:
    case M68K_K_CMP:
    case M68K_K_CHK:
    case M68K_K_DIVU:
    case M68K_K_DIVS:
    case M68K_K_MULU:
    case M68K_K_MULS:
        mnemonic(t, name, sz);
        ea_op();
        t.add(",D%u", rx);
        break;
    case M68K_K_OR_RE:
    case M68K_K_AND_RE:
    case M68K_K_SUB_RE:
    case M68K_K_ADD_RE:
    case M68K_K_EOR:
        mnemonic(t, name, sz);
        t.add("D%u,", rx);
        ea_op();
        break;
    case M68K_K_MOVEA:
    case M68K_K_ADDA:
    case M68K_K_SUBA:
    case M68K_K_CMPA:
        mnemonic(t, name, sz);
        ea_op();
        t.add(",%s", areg_name(rx));
        break;
    case M68K_K_CMPM: mnemonic(t, name, sz); t.add("(%s)+,(%s)+", areg_name(ry), areg_name(rx)); break;
    case M68K_K_ABCD_RR:
    case M68K_K_SBCD_RR:
        mnemonic(t, name);
        t.add("D%u,D%u", ry, rx);
        break;
    case M68K_K_ABCD_MM:
    case M68K_K_SBCD_MM:
        mnemonic(t, name);
        t.add("-(%s),-(%s)", areg_name(ry), areg_name(rx));
        break;
    case M68K_K_ADDX_RR:
    case M68K_K_SUBX_RR:
        mnemonic(t, name, sz);
        t.add("D%u,D%u", ry, rx);
        break;
    case M68K_K_ADDX_MM:
    case M68K_K_SUBX_MM:
        mnemonic(t, name, sz);
        t.add("-(%s),-(%s)", areg_name(ry), areg_name(rx));
        break;
    case M68K_K_EXG_DD: mnemonic(t, name); t.add("D%u,D%u", rx, ry); break;
    case M68K_K_EXG_AA: mnemonic(t, name); t.add("%s,%s", areg_name(rx), areg_name(ry)); break;
    case M68K_K_EXG_DA: mnemonic(t, name); t.add("D%u,%s", rx, areg_name(ry)); break;
    case M68K_K_SHIFT_REG:
    case M68K_K_SHIFT_MEM: {
        static const char* const n[4] = {"as", "ls", "rox", "ro"};
        char m[8];
        std::snprintf(m, sizeof m, "%s%c", n[i.shift], i.left ? 'l' : 'r');
        mnemonic(t, m, sz);
        if (i.kind == M68K_K_SHIFT_MEM) {
            ea_op();
        } else {
            if (i.count_reg) t.add("D%u,D%u", rx, ry);
            else t.add("#%u,D%u", rx ? rx : 8, ry);
        }
        break;
    }
    }
}

}  // namespace

extern "C" unsigned int m68k_disassemble(char* str_buff, unsigned int pc, unsigned int) {
    Text t{str_buff};
    str_buff[0] = 0;
    Reader r{pc};
    uint32_t op = r.w16();
    decode_into(t, r, op);
    // trailing pad of bare mnemonics
    while (t.len > 0 && str_buff[t.len - 1] == ' ') str_buff[--t.len] = 0;
    return r.pc - pc;
}
