// Idle loops: a program waiting for an interrupt spins on a flag in memory
// (`tst.w flag` / `beq` back, `move.w flag,d0` / `beq` back, `bra *`).
// While the loop's reads land in plain memory nothing outside the
// interpreter runs: no callback is called, so no device can raise the
// interrupt line, end the timeslice or change memory until the run's cycles
// are used up. If one more turn would leave every register and flag as they
// are, every later turn does too and costs the same cycles, so the run
// counts the whole turns that leave cycles to run in one step and then
// steps on; it stops at the same instruction, cycle and count as if each
// turn had been stepped.
#include <cstdint>

#include "m68k/alu.h"
#include "m68k/core.h"
#include "m68k/decode.h"

namespace {

namespace alu = m68k_alu;
M68kCore& C = m68k_core;

// Opcode words that may form a loop's body: the few read-only tests and
// loads that programs wait with, with the operand's size and mode.
enum BodyKind : uint8_t { NOT_BODY, BODY_TST, BODY_MOVE, BODY_CMP, BODY_CMPI, BODY_BTST };
struct BodyInfo {
    uint8_t kind;  // BodyKind
    uint8_t size;  // of the operand read: 1, 2, 4
    int8_t ea;     // its mode
};
BodyInfo body_info[0x10000];

bool readable_ea(int ea) {
    return ea == M68K_EA_DN || ea == M68K_EA_IND || ea == M68K_EA_DISP || ea == M68K_EA_ABSW || ea == M68K_EA_ABSL;
}

BodyInfo classify(const M68kOpInfo& i) {
    BodyInfo b{NOT_BODY, i.size, i.ea};
    if (!readable_ea(i.ea)) return b;
    switch (i.kind) {
    case M68K_K_TST: b.kind = BODY_TST; break;
    case M68K_K_MOVE: b.kind = i.ea2 == M68K_EA_DN ? BODY_MOVE : NOT_BODY; break;
    case M68K_K_CMP: b.kind = BODY_CMP; break;
    case M68K_K_CMPI: b.kind = BODY_CMPI; break;
    case M68K_K_BTST_I:
        // A bit of a data register is tested in the long, of memory in the byte.
        b.kind = BODY_BTST;
        b.size = i.ea == M68K_EA_DN ? 4 : 1;
        break;
    default: break;
    }
    return b;
}

// A word of plain memory at a (aligned down), or false where the page has
// none: such a read would reach a callback.
bool plain_word(uint32_t a, uint32_t& v) {
    const uint8_t* p = m68k_pages[(a >> 16) & 0xFF];
    if (!p) return false;
    p += a & 0xFFFE;
    v = (static_cast<uint32_t>(p[0]) << 8) | p[1];
    return true;
}

bool plain_read(uint32_t a, int size, uint32_t& v) {
    if (size == 1) {
        const uint8_t* p = m68k_pages[(a >> 16) & 0xFF];
        if (!p) return false;
        v = p[a & 0xFFFF];
        return true;
    }
    uint32_t hi, lo;
    if (!plain_word(a, hi)) return false;
    if (size == 2) {
        v = hi;
        return true;
    }
    if (!plain_word(a + 2, lo)) return false;
    v = (hi << 16) | lo;
    return true;
}

// The body at `at`, `len` bytes long: its operand's value as one more turn
// would read it. False where the body is longer or shorter, or a read
// would reach a callback.
struct Body {
    uint32_t at, len, op;
    BodyInfo info;
    uint32_t ext = 0;  // bytes of extension words read so far
    bool word(uint32_t& v) {
        if (!plain_word(at + 2 + ext, v)) return false;
        ext += 2;
        return true;
    }
    bool operand(uint32_t& v) {
        const uint32_t reg = op & 7;
        uint32_t a = 0, w, w2;
        switch (info.ea) {
        case M68K_EA_DN: v = C.r[reg] & alu::mask<4>(); return true;
        case M68K_EA_IND: a = C.r[8 + reg]; break;
        case M68K_EA_DISP:
            if (!word(w)) return false;
            a = C.r[8 + reg] + alu::sext<2>(w);
            break;
        case M68K_EA_ABSW:
            if (!word(w)) return false;
            a = alu::sext<2>(w);
            break;
        default:
            if (!word(w) || !word(w2)) return false;
            a = (w << 16) | w2;
            break;
        }
        return plain_read(a, info.size, v);
    }
};

template <int B> bool same_after(const Body& b, uint32_t kind, uint32_t v, uint32_t imm) {
    M68kCcr f = C.f;
    const uint32_t dn = C.r[(b.op >> 9) & 7];
    switch (kind) {
    case BODY_TST: alu::logic<B>(f, v); break;
    case BODY_MOVE:
        if ((dn & alu::mask<B>()) != (v & alu::mask<B>())) return false;
        alu::logic<B>(f, v);
        break;
    case BODY_CMP: alu::cmp<B>(f, v & alu::mask<B>(), dn); break;
    default: alu::cmp<B>(f, imm, v); break;
    }
    return f.x == C.f.x && f.n == C.f.n && f.z == C.f.z && f.v == C.f.v && f.c == C.f.c;
}

// True when one more turn of the body leaves registers and flags as they are.
bool body_is_still(uint32_t at, uint32_t len) {
    if (len == 0) return true;
    Body b{at, len, 0, {}};
    if (!plain_word(at, b.op)) return false;
    b.info = body_info[b.op];
    const uint32_t kind = b.info.kind;
    if (kind == NOT_BODY) return false;
    uint32_t imm = 0, v;
    if (kind == BODY_CMPI || kind == BODY_BTST) {
        // The immediate comes first, before the operand's own words.
        if (b.info.size == 4 && kind == BODY_CMPI) {
            uint32_t lo;
            if (!b.word(imm) || !b.word(lo)) return false;
            imm = (imm << 16) | lo;
        } else if (!b.word(imm)) {
            return false;
        }
    }
    if (!b.operand(v) || 2 + b.ext != len) return false;
    if (kind == BODY_BTST) {
        const uint32_t bit = imm & (b.info.ea == M68K_EA_DN ? 31 : 7);
        return static_cast<uint8_t>((v & (1u << bit)) == 0) == C.f.z;
    }
    if (kind == BODY_CMPI) imm &= b.info.size == 1 ? 0xFF : b.info.size == 2 ? 0xFFFF : 0xFFFFFFFF;
    switch (b.info.size) {
    case 1: return same_after<1>(b, kind, v, imm);
    case 2: return same_after<2>(b, kind, v, imm);
    default: return same_after<4>(b, kind, v, imm);
    }
}

// What the watched run tests after an instruction that went from prev to p:
// a turn passed in one step must not have asked its watch.
bool would_ask(uint32_t p, uint32_t prev) {
    const uint32_t mark = m68k_mark(C.marks, p);
    const uint32_t jumped = (p < prev) | (p > prev + C.reach);
    return ((mark ^ M68K_MARK_KNOWN) & (M68K_MARK_STOP | jumped << 1)) != 0;
}

}  // namespace

void m68k_idle_note(uint32_t opcode, const M68kOpInfo& info) { body_info[opcode] = classify(info); }

void m68k_idle_pass(uint32_t head, uint32_t branch_pc, uint32_t branch_op) {
    const int left = C.cycles_left;
    const uint32_t len = branch_pc - head;
    if (left <= 0 || !body_is_still(head, len)) return;
    if (C.marks) {
        if (len ? would_ask(branch_pc, head) || would_ask(head, branch_pc) : would_ask(head, head)) return;
    }
    const uint8_t* cyc = m68k_cycle_table();
    int turn = cyc[branch_op];
    if (len) {
        uint32_t body_op = 0;
        plain_word(head, body_op);
        turn += cyc[body_op];
    }
    // Whole turns after which cycles are still left: the stepped run would
    // go on after each of them.
    const int turns = (left - 1) / turn;
    C.cycles_left = left - turns * turn;
    C.instructions += static_cast<uint64_t>(turns) * (len ? 2 : 1);
}
