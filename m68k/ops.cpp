// The 68000 instruction handlers and the 65,536-entry dispatch table.
//
// Regular instructions are templates over operand size and addressing mode,
// so each opcode's handler has its mode resolved at compile time and only
// the register numbers come from the opcode word. The irregular ones
// (exceptions, SR writes, STOP, RESET, MOVEM, MOVEP) are written out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "m68k/alu.h"
#include "m68k/core.h"
#include "m68k/decode.h"

// Executes one 68000 instruction per call: the opcode word indexes this array, and the handler
// found there does the work on the shared core state, reached through C. A handler is entered with
// pc just past the opcode word and the table time already charged, so it fetches its own extension
// words and adds or takes back only run-time cycles. Operands come through read_ea or ea_address,
// results and flags through the ALU core. The second half picks a template instance for every
// decoded opcode, and m68k_build_handlers must fill the array before the first dispatch.
M68kHandler m68k_handlers[0x10000];

namespace {

namespace alu = m68k_alu;
// Register layout used throughout: r[0-7] are D0-D7 and r[8-15] are A0-A7, so r[15] is the active
// stack pointer. The inactive one is kept apart in other_sp.
M68kCore& C = m68k_core;

// Mode numbers double as indexes into the handler tables below, so their order must agree with the
// ea and ea2 values m68k_decode gives. 0-6 equal the opcode's mode field, and 7-11 are mode 7 with
// register 0-4. MOVE destinations use only the first nine, DN to ABSL.
enum { DN = 0, AN = 1, IND = 2, POSTINC = 3, PREDEC = 4, DISP = 5, INDEX = 6, ABSW = 7, ABSL = 8, PCDISP = 9, PCINDEX = 10, IMM = 11 };

// Goes through int16_t so that bit 15 fills the upper half: 0x8000 becomes 0xFFFF8000.
// Displacements can then be added with plain unsigned wrap-around.
inline uint32_t sx16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline uint32_t sx8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }

// Returns a reference, so callers can update the register in place; areg(7) is the active stack
// pointer.
inline uint32_t& areg(uint32_t n) { return C.r[8 + n]; }

// Byte steps of A7 are 2 so that the stack stays word-aligned.
template <int B> inline uint32_t step(uint32_t reg) { return (B == 1 && reg == 7) ? 2 : B; }

// Writes only the low B bytes of a data register and keeps the rest, as byte and word results
// must: a byte 0x55 into 0x11223344 gives 0x11223355.
template <int B> inline void set_dn(uint32_t reg, uint32_t v) {
    if constexpr (B == 4) C.r[reg] = v;
    else C.r[reg] = (C.r[reg] & ~alu::mask<B>()) | (v & alu::mask<B>());
}

// d8(base, Xn): brief extension word; the 68000 ignores bits 8-10.
inline uint32_t index_address(uint32_t base) {
    // The extension word is 16 bits: register number in 12-15, index size in bit 11, signed
    // displacement in 0-7.
    uint32_t ext = m68k_fetch16();
    // Four bits reach D0-A7 directly because the address registers follow the data registers in r.
    uint32_t xn = C.r[(ext >> 12) & 15];
    // With bit 11 clear only the low word of the index counts, sign-extended. Extension 0x1004
    // with D1 = 0x0001FFFE adds -2 + 4, so the address is base + 2.
    if (!(ext & 0x800)) xn = sx16(xn);
    return base + xn + sx8(ext);
}

// Address of a memory operand; post-increment and pre-decrement update the
// register here.
template <int M, int B> __attribute__((always_inline)) inline uint32_t ea_address(uint32_t reg) {
    if constexpr (M == IND) {
        return areg(reg);
    } else if constexpr (M == POSTINC) {
        // The old value is the address; the register has already moved on when the caller makes
        // its access.
        uint32_t a = areg(reg);
        areg(reg) = a + step<B>(reg);
        return a;
    } else if constexpr (M == PREDEC) {
        areg(reg) -= step<B>(reg);
        return areg(reg);
    } else if constexpr (M == DISP) {
        return areg(reg) + sx16(m68k_fetch16());
    } else if constexpr (M == INDEX) {
        return index_address(areg(reg));
    } else if constexpr (M == ABSW) {
        // A short absolute address is sign-extended, so 0x8000 and above reach the top 32 KB of
        // the 24-bit space and not the second 32 KB.
        return sx16(m68k_fetch16());
    } else if constexpr (M == ABSL) {
        return m68k_fetch32();
    } else if constexpr (M == PCDISP) {
        // PC-relative addresses count from the extension word itself, so pc has to be saved before
        // the fetch moves it. The indexed form below gets the same effect by passing pc by value.
        uint32_t base = C.pc;
        return base + sx16(m68k_fetch16());
    } else if constexpr (M == PCINDEX) {
        return index_address(C.pc);
    } else {
        (void)reg;
        // Register and immediate modes have no address. This branch exists because the handler
        // tables instantiate every template for all twelve modes, also for those the instruction
        // does not have.
        return 0;
    }
}

// Fetches extension words and applies register steps as a side effect, so it must run exactly once
// per operand and in instruction-stream order. Values come back cut to the operand size for the
// register modes; word sources that need sign extension are extended by the caller.
template <int M, int B> __attribute__((always_inline)) inline uint32_t read_ea(uint32_t reg) {
    if constexpr (M == DN) {
        return C.r[reg] & alu::mask<B>();
    } else if constexpr (M == AN) {
        return areg(reg) & alu::mask<B>();
    } else if constexpr (M == IMM) {
        // A byte immediate still takes a whole extension word, and its value is the low half.
        if constexpr (B == 1) return m68k_fetch16() & 0xFF;
        else if constexpr (B == 2) return m68k_fetch16();
        else return m68k_fetch32();
    } else {
        return m68k_read<B>(ea_address<M, B>(reg));
    }
}

inline uint32_t imm_of(int B) { return B == 4 ? m68k_fetch32() : B == 2 ? m68k_fetch16() : m68k_fetch16() & 0xFF; }

// Packs the flags as X N Z V C in bits 4-0. It relies on each flag being held as exactly 0 or 1;
// any other value would spill into its neighbour's bit.
inline uint32_t ccr_byte() {
    const M68kCcr& f = C.f;
    return (f.x << 4) | (f.n << 3) | (f.z << 2) | (f.v << 1) | f.c;
}
// The inverse of ccr_byte. Bits above 4 are dropped, so callers may pass a whole word.
inline void set_ccr(uint32_t v) {
    C.f.x = (v >> 4) & 1;
    C.f.n = (v >> 3) & 1;
    C.f.z = (v >> 2) & 1;
    C.f.v = (v >> 1) & 1;
    C.f.c = v & 1;
}

// Takes v by value, so an address or pc computed from the old A7 is fixed before the stack pointer
// moves.
inline void push32(uint32_t v) {
    C.r[15] -= 4;
    m68k_write<4>(C.r[15], v);
}
inline uint32_t pop32() {
    uint32_t v = m68k_read<4>(C.r[15]);
    C.r[15] += 4;
    return v;
}

// Exception raised by the current instruction in place of its own cost:
// the charged base is replaced by `total`.
inline void trap_with_cost(uint32_t opcode, unsigned total, uint32_t vector, uint32_t ret) {
    // The table time of this opcode is already charged, so only the difference is added. An opcode
    // charged 4 with a total of 34 adds 30; the difference may also be negative.
    m68k_use_cycles(static_cast<int>(total) - static_cast<int>(m68k_cycle_table()[opcode]));
    m68k_exception(vector, ret);
}

// Supervisor-only instructions test S before fetching any extension word,
// so the frame holds the instruction's own address.
inline bool privileged(uint32_t opcode) {
    // On false the exception has already been entered and pc points into its handler, so the
    // caller must return at once without touching anything.
    if (C.s) return true;
    trap_with_cost(opcode, 34, 8, C.pc - 2);
    return false;
}

// ---- binary operations -----------------------------------------------

enum { OP_OR, OP_AND, OP_SUB, OP_ADD, OP_CMP, OP_EOR };

// Shared by the register, memory, immediate and quick forms. Operands may carry bits above the
// size, since callers pass whole data registers, so the ALU functions have to work on the low B
// bytes only. For SUB and CMP, s is what is subtracted from d. CMP returns d, and its callers skip
// the write-back.
template <int Op, int B> inline uint32_t binop(uint32_t s, uint32_t d) {
    if constexpr (Op == OP_OR) return alu::logic<B>(C.f, s | d);
    else if constexpr (Op == OP_AND) return alu::logic<B>(C.f, s & d);
    else if constexpr (Op == OP_EOR) return alu::logic<B>(C.f, s ^ d);
    else if constexpr (Op == OP_SUB) return alu::sub<B>(C.f, s, d);
    else if constexpr (Op == OP_ADD) return alu::add<B>(C.f, s, d);
    else {
        alu::cmp<B>(C.f, s, d);
        return d;
    }
}

// <ea>,Dn
template <int Op, int B, int M> struct ArithER {
    static void run(uint32_t op) {
        // The source is read before the destination register is looked at, so its extension words
        // and address step come first.
        uint32_t s = read_ea<M, B>(op & 7);
        uint32_t reg = (op >> 9) & 7;
        uint32_t r = binop<Op, B>(s, C.r[reg]);
        if constexpr (Op != OP_CMP) set_dn<B>(reg, r);
    }
};

// Dn,<ea> (EOR also to Dn)
template <int Op, int B, int M> struct ArithRE {
    static void run(uint32_t op) {
        uint32_t s = C.r[(op >> 9) & 7];
        if constexpr (M == DN) {
            set_dn<B>(op & 7, binop<Op, B>(s, C.r[op & 7]));
        } else {
            // The address is computed once and used for both the read and the write; a second
            // ea_address call would step the register again or eat another extension word.
            uint32_t a = ea_address<M, B>(op & 7);
            uint32_t r = binop<Op, B>(s, m68k_read<B>(a));
            m68k_write<B>(a, r);
        }
    }
};

// #imm,<ea>
template <int Op, int B, int M> struct ArithImm {
    static void run(uint32_t op) {
        // The immediate precedes the destination's own extension words in the instruction stream,
        // so it has to be fetched first.
        uint32_t s = read_ea<IMM, B>(0);
        if constexpr (M == DN) {
            uint32_t r = binop<Op, B>(s, C.r[op & 7]);
            if constexpr (Op != OP_CMP) set_dn<B>(op & 7, r);
        } else {
            uint32_t a = ea_address<M, B>(op & 7);
            uint32_t r = binop<Op, B>(s, m68k_read<B>(a));
            if constexpr (Op != OP_CMP) m68k_write<B>(a, r);
        }
    }
};

// ADDQ/SUBQ: to An the whole register changes and no flag.
template <int Op, int B, int M> struct Quick {
    static void run(uint32_t op) {
        // The three-bit field codes 1-8 with 0 standing for 8: field 0 gives (0 - 1) & 7 = 7, then
        // 8; field 3 gives 2, then 3.
        uint32_t q = ((op >> 9) - 1) & 7;
        q += 1;
        if constexpr (M == AN) {
            if constexpr (Op == OP_ADD) areg(op & 7) += q;
            else areg(op & 7) -= q;
        } else if constexpr (M == DN) {
            set_dn<B>(op & 7, binop<Op, B>(q, C.r[op & 7]));
        } else {
            uint32_t a = ea_address<M, B>(op & 7);
            uint32_t r = binop<Op, B>(q, m68k_read<B>(a));
            m68k_write<B>(a, r);
        }
    }
};

// ADDA/SUBA/CMPA: word sources are sign-extended, the whole An takes part.
template <int Op, int B, int M> struct ArithA {
    static void run(uint32_t op) {
        // The source goes first because it may step the same register: ADDA.L (A0)+,A0 adds the
        // value read to the already incremented A0.
        uint32_t s = read_ea<M, B>(op & 7);
        if constexpr (B == 2) s = sx16(s);
        uint32_t& a = areg((op >> 9) & 7);
        if constexpr (Op == OP_ADD) a += s;
        else if constexpr (Op == OP_SUB) a -= s;
        else alu::cmp<4>(C.f, s, a);
    }
};

// ---- MOVE ---------------------------------------------------------------

template <int B, int S, int D> struct Move {
    static void run(uint32_t op) {
        // The source is complete before the destination address is formed. MOVE.L A0,-(A0)
        // therefore stores A0 as it was before the decrement, and source extension words are taken
        // ahead of the destination's.
        uint32_t v = read_ea<S, B>(op & 7);
        uint32_t reg = (op >> 9) & 7;
        // Flags follow the value moved and are set before the write, so a write callback already
        // sees the new ones.
        alu::logic<B>(C.f, v);
        if constexpr (D == DN) {
            set_dn<B>(reg, v);
        } else if constexpr (D == PREDEC && B == 4) {
            // The long goes out low word first to a pre-decrement destination.
            uint32_t a = ea_address<D, B>(reg);
            m68k_write<2>(a + 2, v & 0xFFFF);
            m68k_write<2>(a, v >> 16);
        } else {
            m68k_write<B>(ea_address<D, B>(reg), v);
        }
    }
};

// Kept apart from Move because it sets no flags and always replaces the whole address register, a
// word being sign-extended: 0x8000 loads 0xFFFF8000.
template <int, int B, int S> struct MoveA {
    static void run(uint32_t op) {
        uint32_t v = read_ea<S, B>(op & 7);
        areg((op >> 9) & 7) = B == 2 ? sx16(v) : v;
    }
};

// ---- single-operand -----------------------------------------------------

enum { U_NEGX, U_CLR, U_NEG, U_NOT, U_TST, U_NBCD, U_TAS, U_SCC };

// Computes result and flags for one operand; opcode matters only to Scc, whose condition sits in
// bits 8-11. TAS takes its flags from the old byte and only then sets bit 7. Scc leaves the flags
// alone.
template <int Op, int B> inline uint32_t unop(uint32_t v, uint32_t opcode) {
    if constexpr (Op == U_NEGX) return alu::negx<B>(C.f, v);
    else if constexpr (Op == U_CLR) return alu::logic<B>(C.f, 0);
    else if constexpr (Op == U_NEG) return alu::neg<B>(C.f, v);
    else if constexpr (Op == U_NOT) return alu::logic<B>(C.f, ~v);
    else if constexpr (Op == U_TST) return alu::logic<B>(C.f, v);
    else if constexpr (Op == U_NBCD) return alu::nbcd(C.f, v);
    else if constexpr (Op == U_TAS) return alu::logic<1>(C.f, v) | 0x80;
    else return alu::cond(C.f, opcode >> 8) ? 0xFF : 0;
}

template <int Op, int B, int M> struct Unary {
    static void run(uint32_t op) {
        if constexpr (M == DN) {
            uint32_t r = unop<Op, B>(C.r[op & 7], op);
            if constexpr (Op == U_SCC) {
                // A true condition costs one more cycle pair, but only with a data register as
                // destination.
                if (r) m68k_use_cycles(2);
            }
            if constexpr (Op != U_TST) set_dn<B>(op & 7, r);
        } else if constexpr (Op == U_CLR || Op == U_SCC) {
            // write only, no read of the old value
            uint32_t a = ea_address<M, B>(op & 7);
            m68k_write<B>(a, unop<Op, B>(0, op));
        } else if constexpr (Op == U_TST) {
            // TST needs no address for a write-back, so read_ea can fetch the operand directly.
            unop<Op, B>(read_ea<M, B>(op & 7), op);
        } else {
            uint32_t a = ea_address<M, B>(op & 7);
            uint32_t r = unop<Op, B>(m68k_read<B>(a), op);
            m68k_write<B>(a, r);
        }
    }
};

// ---- shifts and rotates -------------------------------------------------

template <int T, int L, int B> inline uint32_t shift(uint32_t v, uint32_t c) {
    // L is the direction, 1 for left and 0 for right. The ALU function receives the count
    // unreduced, 0-63 from a register, and so decides what counts of zero or beyond the operand
    // size do to result and flags.
    if constexpr (T == M68K_SHIFT_AS) return L ? alu::asl<B>(C.f, v, c) : alu::asr<B>(C.f, v, c);
    else if constexpr (T == M68K_SHIFT_LS) return L ? alu::lsl<B>(C.f, v, c) : alu::lsr<B>(C.f, v, c);
    else if constexpr (T == M68K_SHIFT_ROX) return L ? alu::roxl<B>(C.f, v, c) : alu::roxr<B>(C.f, v, c);
    else return L ? alu::rol<B>(C.f, v, c) : alu::ror<B>(C.f, v, c);
}

template <int T, int L, int B, int R> struct ShiftReg {
    static void run(uint32_t op) {
        uint32_t c;
        // A register count is taken modulo 64, so it may be 0 or larger than the operand.
        if constexpr (R) c = C.r[(op >> 9) & 7] & 63;
        else c = (((op >> 9) - 1) & 7) + 1;
        // Two cycles per bit position, on top of the table time. A count of 0 adds nothing, and 63
        // adds 126.
        m68k_use_cycles(static_cast<int>(2 * c));
        set_dn<B>(op & 7, shift<T, L, B>(C.r[op & 7], c));
    }
};

// Memory shifts exist for words only and always move by one bit, so there is no count to charge
// for.
template <int T, int L, int M> struct ShiftMem {
    static void run(uint32_t op) {
        uint32_t a = ea_address<M, 2>(op & 7);
        uint32_t r = shift<T, L, 2>(m68k_read<2>(a), 1);
        m68k_write<2>(a, r);
    }
};

// ---- bit operations -------------------------------------------------------

enum { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// Z reflects the bit as it was before the change, and no other flag is touched. The caller must
// have reduced bit to 0-31 already, since a larger shift would be undefined.
template <int Op> inline uint32_t bitop(uint32_t v, uint32_t bit) {
    uint32_t m = 1u << bit;
    C.f.z = (v & m) == 0;
    if constexpr (Op == BIT_CHG) return v ^ m;
    else if constexpr (Op == BIT_CLR) return v & ~m;
    else if constexpr (Op == BIT_SET) return v | m;
    else return v;
}

template <int Op, int Imm, int M> struct BitOp {
    static void run(uint32_t op) {
        // The immediate bit number comes before any address extension word and must be fetched
        // first.
        uint32_t bit = Imm ? (m68k_fetch16() & 0xFF) : C.r[(op >> 9) & 7];
        if constexpr (M == DN) {
            // A data register is operated on as a long, so the number wraps at 32; memory operands
            // are bytes and wrap at 8. Bit number 35 thus means bit 3 in both cases.
            bit &= 31;
            // Changing a bit of the high word takes the chip one more cycle pair.
            if constexpr (Op != BIT_TST) {
                // The table holds the time for the high word, so bits 0-15 give two cycles back.
                if (bit < 16) m68k_use_cycles(-2);
            }
            uint32_t r = bitop<Op>(C.r[op & 7], bit);
            if constexpr (Op != BIT_TST) C.r[op & 7] = r;
        } else {
            bit &= 7;
            if constexpr (Op == BIT_TST) {
                // BTST goes through read_ea because it writes nothing, which also lets it test an
                // immediate operand.
                bitop<Op>(read_ea<M, 1>(op & 7), bit);
            } else {
                uint32_t a = ea_address<M, 1>(op & 7);
                uint32_t r = bitop<Op>(m68k_read<1>(a), bit);
                m68k_write<1>(a, r);
            }
        }
    }
};

// ---- multiply, divide, CHK ----------------------------------------------

template <int Signed, int, int M> struct Mul {
    static void run(uint32_t op) {
        uint32_t s = read_ea<M, 2>(op & 7);
        uint32_t& d = C.r[(op >> 9) & 7];
        if constexpr (Signed) {
            // MULS time depends on how often neighbouring bits differ, with a 0 appended below bit
            // 0. 0xFFFF has one such change and adds 2 cycles; 5 (binary 101) has four and adds 8.
            m68k_use_cycles(2 * __builtin_popcount((s ^ (s << 1)) & 0xFFFF));
            d = alu::muls(C.f, s, d);
        } else {
            // MULU pays two cycles for each 1 bit in the source: 0xFFFF adds 32. read_ea has
            // already cut s to 16 bits, so no mask is needed.
            m68k_use_cycles(2 * __builtin_popcount(s));
            d = alu::mulu(C.f, s, d);
        }
    }
};

// Divide time from the chip's shift-and-subtract microcode: every quotient
// bit costs a little more or less depending on the partial remainder.
// Excludes the effective-address time.
unsigned divu_time(uint32_t dividend, uint32_t divisor) {
    // The quotient would not fit in 16 bits, and the chip gives up early. Past this test the high
    // word is below the divisor. The divisor must not be zero.
    if ((dividend >> 16) >= divisor) return 10;
    unsigned t = 38;
    uint32_t hdiv = divisor << 16;
    // Walks quotient bits 15 to 1; the last bit has no data-dependent cost. Each step costs
    // nothing extra when a 1 was shifted out, 1 when the subtraction succeeds and 2 when it does
    // not. For 100 / 7 the quotient 14 has three 1 bits here, so t = 38 + 30 - 3 = 65, which is
    // 130 cycles.
    for (int i = 0; i < 15; i++) {
        uint32_t prev = dividend;
        dividend <<= 1;
        if (prev & 0x80000000u) {
            dividend -= hdiv;
        } else {
            t += 2;
            if (dividend >= hdiv) {
                dividend -= hdiv;
                t--;
            }
        }
    }
    return t * 2;
}

unsigned divs_time(uint32_t dividend, uint32_t divisor) {
    int32_t dd = static_cast<int32_t>(dividend);
    int32_t dv = static_cast<int16_t>(divisor);
    unsigned t = 6;
    if (dd < 0) t++;
    // Negated as unsigned, so that 0x80000000 keeps its magnitude instead of overflowing a signed
    // int.
    uint32_t add = dd < 0 ? 0u - dividend : dividend;
    uint32_t adv = dv < 0 ? static_cast<uint32_t>(-dv) : static_cast<uint32_t>(dv);
    // Overflow found on the magnitudes, before any quotient bit is worked out.
    if ((add >> 16) >= adv) return (t + 2) * 2;
    t += 55;
    // The sign correction differs by case: both operands non-negative is one unit cheaper, a
    // negative dividend with a positive divisor one dearer, and a negative divisor changes
    // nothing.
    if (dv >= 0) {
        if (dd >= 0) t--;
        else t++;
    }
    uint32_t q = add / adv;
    // Each 0 among bits 15 to 1 of the absolute quotient costs one unit. For 100 / 7, t is 6 + 55
    // - 1 = 60, and quotient 14 has twelve zeros there, giving 72 units or 144 cycles.
    for (int i = 0; i < 15; i++) {
        if (!(q & 0x8000)) t++;
        q <<= 1;
    }
    return t * 2;
}

template <int Signed, int, int M> struct Div {
    static void run(uint32_t op) {
        uint32_t s = read_ea<M, 2>(op & 7) & 0xFFFF;
        uint32_t& d = C.r[(op >> 9) & 7];
        // The time already charged for the operation without its address part. It has to match the
        // cycle table, because both paths below take it back and put the real time in its place.
        const int table = Signed ? 158 : 140;
        if (s == 0) {
            // Leaves 38 plus the address time, which stays charged. The return address is the next
            // instruction, and the destination is not changed.
            m68k_use_cycles(38 - table);
            m68k_exception(5, C.pc);
            return;
        }
        // The time has to be worked out before the division, while d still holds the dividend.
        m68k_use_cycles(static_cast<int>(Signed ? divs_time(d, s) : divu_time(d, s)) - table);
        if (Signed) alu::divs(C.f, s, d);
        else alu::divu(C.f, s, d);
    }
};

template <int, int, int M> struct Chk {
    static void run(uint32_t op) {
        // Both the register and the bound are signed words. A negative bound therefore makes every
        // register value trap.
        int32_t bound = static_cast<int16_t>(read_ea<M, 2>(op & 7));
        int32_t v = static_cast<int16_t>(C.r[(op >> 9) & 7]);
        C.f.z = v == 0;
        C.f.v = 0;
        C.f.c = 0;
        if (v < 0 || v > bound) {
            // N is written only when the trap is taken: set for a negative register, clear for one
            // above the bound.
            C.f.n = v < 0;
            // The chip compares with the bound by a 16-bit subtraction first;
            // a negative register whose difference did not come out negative
            // reaches the trap two cycles later.
            unsigned ea_time = m68k_cycle_table()[op] - 10;
            // With v = -1 and bound 5 the difference is 6, so the trap is late and costs 40. With
            // bound 0x7FFF the difference wraps to -32768 and it costs 38.
            bool late = v < 0 && static_cast<int16_t>(bound - v) >= 0;
            trap_with_cost(op, (late ? 40 : 38) + ea_time, 6, C.pc);
        }
    }
};

// ---- control ------------------------------------------------------------

template <int, int, int M> struct Lea {
    // Only the address is formed, with no memory access at the operand and no change of flags.
    static void run(uint32_t op) { areg((op >> 9) & 7) = ea_address<M, 4>(op & 7); }
};
template <int, int, int M> struct Pea {
    // The address is evaluated before the push moves A7, so PEA (A7) stores the old stack pointer.
    static void run(uint32_t op) { push32(ea_address<M, 4>(op & 7)); }
};
template <int, int, int M> struct Jmp {
    static void run(uint32_t op) { C.pc = ea_address<M, 4>(op & 7); }
};
template <int, int, int M> struct Jsr {
    static void run(uint32_t op) {
        // Forming the target consumes the extension words, which makes pc the return address.
        // Pushing first would store an address inside this instruction and shift A7-based targets
        // by 4.
        uint32_t t = ea_address<M, 4>(op & 7);
        push32(C.pc);
        C.pc = t;
    }
};

// MOVEM registers to memory.
template <int, int B, int M> struct MovemRM {
    static void run(uint32_t op) {
        // The register mask comes directly after the opcode, ahead of the address extension words.
        uint32_t list = m68k_fetch16();
        uint32_t n = 0;
        if constexpr (M == PREDEC) {
            uint32_t reg = op & 7;
            // Works on a copy, and the register is updated only after the loop. If the address
            // register is itself in the list, the value stored is the one from before the
            // instruction.
            uint32_t a = areg(reg);
            // bit 0 is A7, bit 15 is D0
            for (uint32_t i = 0; i < 16; i++) {
                if (!(list & (1u << i))) continue;
                // Walking the reversed mask from bit 0 stores A7 first at the highest address.
                // Mask 0x8001 with words puts A7 at a - 2 and D0 at a - 4, so memory ends up in
                // the same order as the upward form.
                uint32_t v = C.r[15 - i];
                if constexpr (B == 4) {
                    // Longs go out as two words, the low one first, like MOVE.L to a pre-decrement
                    // address.
                    m68k_write<2>(a - 2, v & 0xFFFF);
                    m68k_write<2>(a - 4, v >> 16);
                } else {
                    m68k_write<2>(a - 2, v & 0xFFFF);
                }
                a -= B;
                n++;
            }
            areg(reg) = a;
        } else {
            uint32_t a = ea_address<M, B>(op & 7);
            for (uint32_t i = 0; i < 16; i++) {
                if (!(list & (1u << i))) continue;
                m68k_write<B>(a, C.r[i]);
                a += B;
                n++;
            }
        }
        // Each register costs its bus time, 8 cycles for a long and 4 for a word; an empty list
        // adds nothing.
        m68k_use_cycles(static_cast<int>(n * (B == 4 ? 8 : 4)));
    }
};

// MOVEM memory to registers; words are sign-extended into the whole register.
template <int, int B, int M> struct MovemMR {
    static void run(uint32_t op) {
        uint32_t list = m68k_fetch16();
        // Post-increment bypasses ea_address, which would step the register by a single operand.
        // The copy also keeps the addresses right when the base register is loaded on the way.
        uint32_t a = M == POSTINC ? areg(op & 7) : ea_address<M, B>(op & 7);
        uint32_t n = 0;
        for (uint32_t i = 0; i < 16; i++) {
            if (!(list & (1u << i))) continue;
            C.r[i] = B == 2 ? sx16(m68k_read<2>(a)) : m68k_read<4>(a);
            a += B;
            n++;
        }
        // Written last on purpose: if the base register is in the list, the final address replaces
        // the value just loaded into it.
        if constexpr (M == POSTINC) areg(op & 7) = a;
        m68k_use_cycles(static_cast<int>(n * (B == 4 ? 8 : 4)));
    }
};

template <int, int, int M> struct MoveFromSr {
    static void run(uint32_t op) {
        // No test of S here, because the 68000 lets user programs read SR.
        uint32_t sr = m68k_get_sr_internal();
        if constexpr (M == DN) set_dn<2>(op & 7, sr);
        else m68k_write<2>(ea_address<M, 2>(op & 7), sr);
    }
};
template <int, int, int M> struct MoveToCcr {
    static void run(uint32_t op) { set_ccr(read_ea<M, 2>(op & 7)); }
};
template <int, int, int M> struct MoveToSr {
    static void run(uint32_t op) {
        // Tested before the operand is read, so a refused instruction makes no memory access and
        // steps no register.
        if (!privileged(op)) return;
        m68k_set_sr_internal(read_ea<M, 2>(op & 7));
        // The new mask may let in an interrupt that is already asserted, so every handler that
        // writes SR checks afterwards.
        m68k_check_interrupts();
    }
};

// ---- written-out handlers -------------------------------------------------

// 34 cycles in all, whatever the table charged for the word itself.
void op_illegal(uint32_t op) { trap_with_cost(op, 34, 4, C.pc - 2); }
// The return address is the opcode itself, not the next word, so the guest's handler can read it
// and must step over it on its own.
void op_linea(uint32_t op) { trap_with_cost(op, 34, 10, C.pc - 2); }
void op_linef(uint32_t op) { trap_with_cost(op, 34, 11, C.pc - 2); }

// The CCR forms need no privilege and cannot change the mask, so there is neither an S test nor an
// interrupt check, unlike op_sr_imm below.
template <int Op> void op_ccr_imm(uint32_t) {
    uint32_t v = m68k_fetch16() & 0xFF;
    uint32_t c = ccr_byte();
    set_ccr(Op == OP_OR ? (c | v) : Op == OP_AND ? (c & v) : (c ^ v));
}

template <int Op> void op_sr_imm(uint32_t op) {
    if (!privileged(op)) return;
    uint32_t v = m68k_fetch16();
    uint32_t s = m68k_get_sr_internal();
    m68k_set_sr_internal(Op == OP_OR ? (s | v) : Op == OP_AND ? (s & v) : (s ^ v));
    m68k_check_interrupts();
}

template <int B> void op_movep_mr(uint32_t op) {
    // MOVEP uses every second byte from here on, the highest byte at the lowest address, and
    // leaves the bytes between untouched. No flag changes.
    uint32_t a = areg(op & 7) + sx16(m68k_fetch16());
    uint32_t& d = C.r[(op >> 9) & 7];
    if constexpr (B == 4) {
        d = (m68k_read<1>(a) << 24) | (m68k_read<1>(a + 2) << 16) | (m68k_read<1>(a + 4) << 8) |
            m68k_read<1>(a + 6);
    } else {
        // The word form replaces only the low half of the register.
        d = (d & 0xFFFF0000) | (m68k_read<1>(a) << 8) | m68k_read<1>(a + 2);
    }
}

template <int B> void op_movep_rm(uint32_t op) {
    uint32_t a = areg(op & 7) + sx16(m68k_fetch16());
    uint32_t d = C.r[(op >> 9) & 7];
    if constexpr (B == 4) {
        // 0x11223344 goes out as 0x11 at a, 0x22 at a + 2, 0x33 at a + 4 and 0x44 at a + 6.
        m68k_write<1>(a, (d >> 24) & 0xFF);
        m68k_write<1>(a + 2, (d >> 16) & 0xFF);
        m68k_write<1>(a + 4, (d >> 8) & 0xFF);
        m68k_write<1>(a + 6, d & 0xFF);
    } else {
        m68k_write<1>(a, (d >> 8) & 0xFF);
        m68k_write<1>(a + 2, d & 0xFF);
    }
}

void op_swap(uint32_t op) {
    uint32_t& d = C.r[op & 7];
    // Flags describe the full 32-bit result, so N is the old bit 15.
    d = alu::logic<4>(C.f, (d << 16) | (d >> 16));
}
// Byte to word: only the low half and the flags change, so 0x12340080 becomes 0x1234FF80. The long
// form below starts from the word and replaces the whole register.
void op_ext_w(uint32_t op) { set_dn<2>(op & 7, alu::logic<2>(C.f, sx8(C.r[op & 7]))); }
void op_ext_l(uint32_t op) { C.r[op & 7] = alu::logic<4>(C.f, sx16(C.r[op & 7])); }
// The data is the low byte of the opcode, sign-extended to a long: 0x70FF loads D0 with
// 0xFFFFFFFF.
void op_moveq(uint32_t op) { C.r[(op >> 9) & 7] = alu::logic<4>(C.f, sx8(op)); }

// Calls the exception directly, so the table time stands as the whole cost. Vectors 32-47,
// returning to the next instruction.
void op_trap(uint32_t op) { m68k_exception(32 + (op & 15), C.pc); }
void op_trapv(uint32_t op) {
    if (C.f.v) trap_with_cost(op, 34, 7, C.pc);
}

void op_link(uint32_t op) {
    uint32_t disp = sx16(m68k_fetch16());
    // With A7 = 0x1000, LINK A6,#-8 stores the old A6 at 0xFFC, sets A6 to 0xFFC and leaves A7 at
    // 0xFF4. The displacement is added last, so the frame pointer marks the saved value and not
    // the end of the frame.
    uint32_t sp = C.r[15] - 4;
    C.r[15] = sp;
    // A7 itself is pushed with its value before the instruction
    m68k_write<4>(sp, (op & 7) == 7 ? sp + 4 : areg(op & 7));
    areg(op & 7) = sp;
    C.r[15] += disp;
}
void op_unlk(uint32_t op) {
    uint32_t sp = areg(op & 7);
    uint32_t v = m68k_read<4>(sp);
    // A7 is set before the popped value is stored, so for UNLK A7 the popped value is what
    // remains.
    C.r[15] = sp + 4;
    areg(op & 7) = v;
}
void op_move_to_usp(uint32_t op) {
    if (!privileged(op)) return;
    // privileged() has made sure S is set, so other_sp is the user stack pointer here.
    C.other_sp = areg(op & 7);
}
void op_move_from_usp(uint32_t op) {
    if (!privileged(op)) return;
    areg(op & 7) = C.other_sp;
}
// The result is ignored because there is nothing to skip: the instruction either traps or just
// takes its table time.
void op_reset(uint32_t op) { (void)privileged(op); }
void op_nop(uint32_t) {}
void op_stop(uint32_t op) {
    if (!privileged(op)) return;
    m68k_set_sr_internal(m68k_fetch16());
    // Set before the interrupt check, so that a level already above the new mask meets the
    // processor in its stopped state. The fetch has left pc after the STOP, which is where
    // execution goes on.
    C.stopped = 1;
    C.attention = kM68kAttention;
    m68k_check_interrupts();
}
void op_rte(uint32_t op) {
    if (!privileged(op)) return;
    uint32_t sp = C.r[15];
    uint32_t sr = m68k_read<2>(sp);
    // The frame is SR at sp and the long pc at sp + 2, six bytes in all.
    C.r[15] = sp + 2;
    C.pc = m68k_read<4>(sp + 2);
    C.r[15] = sp + 6;
    // SR comes after the pops because a change of S changes which stack pointer A7 is. The frame
    // must be fully removed from the supervisor stack first, and pc must be final before an
    // interrupt can save it.
    m68k_set_sr_internal(sr);
    m68k_check_interrupts();
}
void op_rts(uint32_t) { C.pc = pop32(); }
void op_rtr(uint32_t) {
    uint32_t sp = C.r[15];
    // Only the five flag bits of the popped word are used. S and the mask stay, so RTR needs
    // neither privilege nor an interrupt check.
    set_ccr(m68k_read<2>(sp));
    C.r[15] = sp + 2;
    C.pc = m68k_read<4>(sp + 2);
    C.r[15] = sp + 6;
}

// A short branch back may close an idle loop (m68k/idle.cpp).
inline void branch_back(uint32_t base, uint32_t target, uint32_t op) {
    // base - 2 is the branch's own address, so the left side is the size of the loop body in
    // bytes: 0 for a branch to itself, 4 for a target of base - 6. Forward targets wrap to a huge
    // unsigned number and fail the same single comparison.
    if (__builtin_expect(base - target - 2 <= kM68kIdleBody, 0)) m68k_idle_pass(target, base - 2, op);
}

template <int Bsr> void op_bra(uint32_t op) {
    // Displacements count from the word after the opcode, also when that word holds the
    // displacement.
    uint32_t base = C.pc;
    uint32_t disp = sx8(op);
    // A zero byte announces a word displacement. 0x60FE has -2 in the byte and branches to itself.
    if (disp == 0) {
        disp = sx16(m68k_fetch16());
    }
    // By now pc is past the extension word if there was one, so it is the right return address for
    // both lengths.
    if constexpr (Bsr) push32(C.pc);
    C.pc = base + disp;
    if constexpr (!Bsr) branch_back(base, base + disp, op);
}

// Bcc and DBcc have their condition fixed per opcode, so each condition
// gets its own handler and the test folds to a flag or two.
template <int CC, int Wide> void op_bcc(uint32_t op) {
    uint32_t base = C.pc;
    if (alu::cond(C.f, CC)) {
        // The word is read without advancing pc, since pc is overwritten in the next step anyway.
        const uint32_t target = base + (Wide ? sx16(m68k_code_word(base)) : sx8(op));
        C.pc = target;
        branch_back(base, target, op);
    } else if (Wide) {
        // Not taken: the displacement word is stepped over without being read. The table charges
        // the taken branch, so the word form adds 2 cycles and the byte form gives 2 back.
        C.pc = base + 2;
        m68k_use_cycles(2);
    } else {
        m68k_use_cycles(-2);
    }
}

template <int CC> void op_dbcc(uint32_t op) {
    uint32_t base = C.pc;
    if (alu::cond(C.f, CC)) {
        // A true condition ends the loop with the counter untouched.
        C.pc = base + 2;
        m68k_use_cycles(2);
        return;
    }
    uint32_t& d = C.r[op & 7];
    // Only the low word counts, and the upper half is kept. The loop ends when the counter passes
    // from 0 to 0xFFFF, so a start value of 3 branches back three times and runs the body four
    // times.
    uint32_t w = (d - 1) & 0xFFFF;
    d = (d & 0xFFFF0000) | w;
    if (w != 0xFFFF) {
        // Added to pc as it is after the fetch, so that no register has to
        // survive the callback that fetches from a page without memory.
        const uint32_t disp = sx16(m68k_code_word(base));
        C.pc += disp;
    } else {
        C.pc = base + 2;
        // Running out costs 4 cycles over the table time, against 2 for leaving on the condition.
        m68k_use_cycles(4);
    }
}

template <std::size_t... CC> M68kHandler pick_bcc(uint32_t op, std::index_sequence<CC...>) {
    static constexpr M68kHandler narrow[] = {&op_bcc<static_cast<int>(CC), 0>...};
    static constexpr M68kHandler wide[] = {&op_bcc<static_cast<int>(CC), 1>...};
    // A nonzero low byte is the displacement itself; zero selects the handler that reads a word.
    return (op & 0xFF) ? narrow[(op >> 8) & 15] : wide[(op >> 8) & 15];
}
template <std::size_t... CC> M68kHandler pick_dbcc(uint32_t op, std::index_sequence<CC...>) {
    static constexpr M68kHandler t[] = {&op_dbcc<static_cast<int>(CC)>...};
    return t[(op >> 8) & 15];
}

// Exchanges always move all 32 bits and leave the flags alone.
void op_exg_dd(uint32_t op) { std::swap(C.r[(op >> 9) & 7], C.r[op & 7]); }
void op_exg_aa(uint32_t op) { std::swap(areg((op >> 9) & 7), areg(op & 7)); }
void op_exg_da(uint32_t op) { std::swap(C.r[(op >> 9) & 7], areg(op & 7)); }

template <int B> void op_cmpm(uint32_t op) {
    // Source first, then destination. With the same register for both, the two steps follow each
    // other and neighbouring elements are compared.
    uint32_t s = m68k_read<B>(ea_address<POSTINC, B>(op & 7));
    uint32_t d = m68k_read<B>(ea_address<POSTINC, B>((op >> 9) & 7));
    alu::cmp<B>(C.f, s, d);
}

enum { X_ADD, X_SUB, X_ABCD, X_SBCD };

// The decimal operations are byte-only and ignore B, so their table entries use B = 1 to get the
// matching register writes and address steps.
template <int Op, int B> inline uint32_t xop(uint32_t s, uint32_t d) {
    if constexpr (Op == X_ADD) return alu::addx<B>(C.f, s, d);
    else if constexpr (Op == X_SUB) return alu::subx<B>(C.f, s, d);
    else if constexpr (Op == X_ABCD) return alu::abcd(C.f, s, d);
    else return alu::sbcd(C.f, s, d);
}

template <int Op, int B> void op_x_rr(uint32_t op) {
    uint32_t x = (op >> 9) & 7;
    set_dn<B>(x, xop<Op, B>(C.r[op & 7], C.r[x]));
}

template <int Op, int B> void op_x_mm(uint32_t op) {
    // The source register is decremented and read before the destination one. If both are the
    // same, the destination lies one element below the source.
    uint32_t s = m68k_read<B>(ea_address<PREDEC, B>(op & 7));
    uint32_t a = ea_address<PREDEC, B>((op >> 9) & 7);
    uint32_t d = m68k_read<B>(a);
    m68k_write<B>(a, xop<Op, B>(s, d));
}

// ---- table construction ---------------------------------------------------

template <template <int, int, int> class H, int Op, int B, std::size_t... M>
M68kHandler pick_mode(int ea, std::index_sequence<M...>) {
    // One entry per mode, built at compile time. ea must be 0-11, and the table also holds entries
    // for modes the instruction lacks, so m68k_decode has to keep those opcodes out.
    static constexpr M68kHandler t[] = {&H<Op, B, static_cast<int>(M)>::run...};
    return t[ea];
}

template <template <int, int, int> class H, int Op>
M68kHandler pick(int size, int ea) {
    // Any size other than 1 or 2 selects the long handler.
    auto seq = std::make_index_sequence<12>{};
    switch (size) {
    case 1: return pick_mode<H, Op, 1>(ea, seq);
    case 2: return pick_mode<H, Op, 2>(ea, seq);
    default: return pick_mode<H, Op, 4>(ea, seq);
    }
}

template <int B, int S, std::size_t... D>
M68kHandler pick_move_dst(int dst, std::index_sequence<D...>) {
    // Nine destinations, so dst must be 0-8. Entry 1 is never meant to be used, as a move to an
    // address register is MoveA's work.
    static constexpr M68kHandler t[] = {&Move<B, S, static_cast<int>(D)>::run...};
    return t[dst];
}
template <int B, int S> M68kHandler move_dst(int dst) { return pick_move_dst<B, S>(dst, std::make_index_sequence<9>{}); }
template <int B, std::size_t... S>
M68kHandler pick_move_src(int src, int dst, std::index_sequence<S...>) {
    // Each entry is a function that picks the destination for one fixed source, so size, source
    // and destination are turned into template arguments one after the other.
    static constexpr M68kHandler (*t[])(int) = {&move_dst<B, static_cast<int>(S)>...};
    return t[src](dst);
}
M68kHandler pick_move(int size, int src, int dst) {
    auto seq = std::make_index_sequence<12>{};
    switch (size) {
    case 1: return pick_move_src<1>(src, dst, seq);
    case 2: return pick_move_src<2>(src, dst, seq);
    default: return pick_move_src<4>(src, dst, seq);
    }
}

template <int T, int L>
M68kHandler pick_shift_reg(int size, int count_reg) {
    switch (size) {
    case 1: return count_reg ? &ShiftReg<T, L, 1, 1>::run : &ShiftReg<T, L, 1, 0>::run;
    case 2: return count_reg ? &ShiftReg<T, L, 2, 1>::run : &ShiftReg<T, L, 2, 0>::run;
    default: return count_reg ? &ShiftReg<T, L, 4, 1>::run : &ShiftReg<T, L, 4, 0>::run;
    }
}

template <int T> struct ShiftMemL {
    // Fits ShiftMem to the three-parameter shape pick() expects, with the size parameter reused
    // for the direction: 2 is left, all else right.
    template <int, int L, int M> using H = ShiftMem<T, L == 2, M>;
};

M68kHandler shift_handler(const M68kOpInfo& i) {
    if (i.kind == M68K_K_SHIFT_MEM) {
        // size slot carries the direction: 1 right, 2 left
        int dir = i.left ? 2 : 1;
        switch (i.shift) {
        case M68K_SHIFT_AS: return pick<ShiftMemL<M68K_SHIFT_AS>::H, 0>(dir, i.ea);
        case M68K_SHIFT_LS: return pick<ShiftMemL<M68K_SHIFT_LS>::H, 0>(dir, i.ea);
        case M68K_SHIFT_ROX: return pick<ShiftMemL<M68K_SHIFT_ROX>::H, 0>(dir, i.ea);
        default: return pick<ShiftMemL<M68K_SHIFT_RO>::H, 0>(dir, i.ea);
        }
    }
    // Type and direction form one index, which relies on the shift constants being numbered AS,
    // LS, ROX, RO from 0 and on left being 0 or 1. ROXL gives 2 * 2 + 1 = 5.
    switch (i.shift * 2 + i.left) {
    case 0: return pick_shift_reg<M68K_SHIFT_AS, 0>(i.size, i.count_reg);
    case 1: return pick_shift_reg<M68K_SHIFT_AS, 1>(i.size, i.count_reg);
    case 2: return pick_shift_reg<M68K_SHIFT_LS, 0>(i.size, i.count_reg);
    case 3: return pick_shift_reg<M68K_SHIFT_LS, 1>(i.size, i.count_reg);
    case 4: return pick_shift_reg<M68K_SHIFT_ROX, 0>(i.size, i.count_reg);
    case 5: return pick_shift_reg<M68K_SHIFT_ROX, 1>(i.size, i.count_reg);
    case 6: return pick_shift_reg<M68K_SHIFT_RO, 0>(i.size, i.count_reg);
    default: return pick_shift_reg<M68K_SHIFT_RO, 1>(i.size, i.count_reg);
    }
}

// Fixes the operation and the source of the bit number, leaving only the mode for pick() to
// choose.
template <int Op> struct BitImm {
    template <int, int, int M> using H = BitOp<Op, 1, M>;
};
template <int Op> struct BitReg {
    template <int, int, int M> using H = BitOp<Op, 0, M>;
};

// Maps a decoded instruction to its handler. The opcode itself is needed only for the condition in
// Bcc and DBcc. Instructions with one fixed operand size pass it as a constant instead of using
// i.size.
M68kHandler handler_for(const M68kOpInfo& i, uint32_t op) {
    const int sz = i.size;
    const int ea = i.ea;
    switch (i.kind) {
    case M68K_K_LINEA: return op_linea;
    case M68K_K_LINEF: return op_linef;
    case M68K_K_ORI: return pick<ArithImm, OP_OR>(sz, ea);
    case M68K_K_ANDI: return pick<ArithImm, OP_AND>(sz, ea);
    case M68K_K_SUBI: return pick<ArithImm, OP_SUB>(sz, ea);
    case M68K_K_ADDI: return pick<ArithImm, OP_ADD>(sz, ea);
    case M68K_K_EORI: return pick<ArithImm, OP_EOR>(sz, ea);
    case M68K_K_CMPI: return pick<ArithImm, OP_CMP>(sz, ea);
    case M68K_K_ORI_CCR: return op_ccr_imm<OP_OR>;
    case M68K_K_ANDI_CCR: return op_ccr_imm<OP_AND>;
    case M68K_K_EORI_CCR: return op_ccr_imm<OP_EOR>;
    case M68K_K_ORI_SR: return op_sr_imm<OP_OR>;
    case M68K_K_ANDI_SR: return op_sr_imm<OP_AND>;
    case M68K_K_EORI_SR: return op_sr_imm<OP_EOR>;
    // The size given here is a mere placeholder, since BitOp works as a long on registers and as a
    // byte in memory whatever is passed.
    case M68K_K_BTST_I: return pick<BitImm<BIT_TST>::H, 0>(1, ea);
    case M68K_K_BCHG_I: return pick<BitImm<BIT_CHG>::H, 0>(1, ea);
    case M68K_K_BCLR_I: return pick<BitImm<BIT_CLR>::H, 0>(1, ea);
    case M68K_K_BSET_I: return pick<BitImm<BIT_SET>::H, 0>(1, ea);
    case M68K_K_BTST_R: return pick<BitReg<BIT_TST>::H, 0>(1, ea);
    case M68K_K_BCHG_R: return pick<BitReg<BIT_CHG>::H, 0>(1, ea);
    case M68K_K_BCLR_R: return pick<BitReg<BIT_CLR>::H, 0>(1, ea);
    case M68K_K_BSET_R: return pick<BitReg<BIT_SET>::H, 0>(1, ea);
    case M68K_K_MOVEP_MR: return sz == 4 ? op_movep_mr<4> : op_movep_mr<2>;
    case M68K_K_MOVEP_RM: return sz == 4 ? op_movep_rm<4> : op_movep_rm<2>;
    case M68K_K_MOVE: return pick_move(sz, ea, i.ea2);
    case M68K_K_MOVEA: return pick<MoveA, 0>(sz, ea);
    case M68K_K_NEGX: return pick<Unary, U_NEGX>(sz, ea);
    case M68K_K_CLR: return pick<Unary, U_CLR>(sz, ea);
    case M68K_K_NEG: return pick<Unary, U_NEG>(sz, ea);
    case M68K_K_NOT: return pick<Unary, U_NOT>(sz, ea);
    case M68K_K_TST: return pick<Unary, U_TST>(sz, ea);
    case M68K_K_NBCD: return pick<Unary, U_NBCD>(1, ea);
    case M68K_K_TAS: return pick<Unary, U_TAS>(1, ea);
    case M68K_K_SCC: return pick<Unary, U_SCC>(1, ea);
    case M68K_K_MOVE_FROM_SR: return pick<MoveFromSr, 0>(2, ea);
    case M68K_K_MOVE_TO_CCR: return pick<MoveToCcr, 0>(2, ea);
    case M68K_K_MOVE_TO_SR: return pick<MoveToSr, 0>(2, ea);
    case M68K_K_SWAP: return op_swap;
    case M68K_K_EXT: return sz == 2 ? op_ext_w : op_ext_l;
    case M68K_K_PEA: return pick<Pea, 0>(4, ea);
    case M68K_K_LEA: return pick<Lea, 0>(4, ea);
    case M68K_K_JMP: return pick<Jmp, 0>(4, ea);
    case M68K_K_JSR: return pick<Jsr, 0>(4, ea);
    case M68K_K_MOVEM_RM: return pick<MovemRM, 0>(sz, ea);
    case M68K_K_MOVEM_MR: return pick<MovemMR, 0>(sz, ea);
    case M68K_K_TRAP: return op_trap;
    case M68K_K_LINK: return op_link;
    case M68K_K_UNLK: return op_unlk;
    case M68K_K_MOVE_TO_USP: return op_move_to_usp;
    case M68K_K_MOVE_FROM_USP: return op_move_from_usp;
    case M68K_K_RESET: return op_reset;
    case M68K_K_NOP: return op_nop;
    case M68K_K_STOP: return op_stop;
    case M68K_K_RTE: return op_rte;
    case M68K_K_RTS: return op_rts;
    case M68K_K_TRAPV: return op_trapv;
    case M68K_K_RTR: return op_rtr;
    case M68K_K_CHK: return pick<Chk, 0>(2, ea);
    case M68K_K_ADDQ: return pick<Quick, OP_ADD>(sz, ea);
    case M68K_K_SUBQ: return pick<Quick, OP_SUB>(sz, ea);
    case M68K_K_DBCC: return pick_dbcc(op, std::make_index_sequence<16>{});
    case M68K_K_BRA: return op_bra<0>;
    case M68K_K_BSR: return op_bra<1>;
    case M68K_K_BCC: return pick_bcc(op, std::make_index_sequence<16>{});
    case M68K_K_MOVEQ: return op_moveq;
    case M68K_K_OR_ER: return pick<ArithER, OP_OR>(sz, ea);
    case M68K_K_AND_ER: return pick<ArithER, OP_AND>(sz, ea);
    case M68K_K_SUB_ER: return pick<ArithER, OP_SUB>(sz, ea);
    case M68K_K_ADD_ER: return pick<ArithER, OP_ADD>(sz, ea);
    case M68K_K_CMP: return pick<ArithER, OP_CMP>(sz, ea);
    case M68K_K_OR_RE: return pick<ArithRE, OP_OR>(sz, ea);
    case M68K_K_AND_RE: return pick<ArithRE, OP_AND>(sz, ea);
    case M68K_K_SUB_RE: return pick<ArithRE, OP_SUB>(sz, ea);
    case M68K_K_ADD_RE: return pick<ArithRE, OP_ADD>(sz, ea);
    case M68K_K_EOR: return pick<ArithRE, OP_EOR>(sz, ea);
    case M68K_K_ADDA: return pick<ArithA, OP_ADD>(sz, ea);
    case M68K_K_SUBA: return pick<ArithA, OP_SUB>(sz, ea);
    case M68K_K_CMPA: return pick<ArithA, OP_CMP>(sz, ea);
    case M68K_K_CMPM: return sz == 1 ? op_cmpm<1> : sz == 2 ? op_cmpm<2> : op_cmpm<4>;
    // The second template argument is the Signed switch here, not an operation number.
    case M68K_K_DIVU: return pick<Div, 0>(2, ea);
    case M68K_K_DIVS: return pick<Div, 1>(2, ea);
    case M68K_K_MULU: return pick<Mul, 0>(2, ea);
    case M68K_K_MULS: return pick<Mul, 1>(2, ea);
    case M68K_K_SBCD_RR: return op_x_rr<X_SBCD, 1>;
    case M68K_K_SBCD_MM: return op_x_mm<X_SBCD, 1>;
    case M68K_K_ABCD_RR: return op_x_rr<X_ABCD, 1>;
    case M68K_K_ABCD_MM: return op_x_mm<X_ABCD, 1>;
    case M68K_K_ADDX_RR: return sz == 1 ? op_x_rr<X_ADD, 1> : sz == 2 ? op_x_rr<X_ADD, 2> : op_x_rr<X_ADD, 4>;
    case M68K_K_ADDX_MM: return sz == 1 ? op_x_mm<X_ADD, 1> : sz == 2 ? op_x_mm<X_ADD, 2> : op_x_mm<X_ADD, 4>;
    case M68K_K_SUBX_RR: return sz == 1 ? op_x_rr<X_SUB, 1> : sz == 2 ? op_x_rr<X_SUB, 2> : op_x_rr<X_SUB, 4>;
    case M68K_K_SUBX_MM: return sz == 1 ? op_x_mm<X_SUB, 1> : sz == 2 ? op_x_mm<X_SUB, 2> : op_x_mm<X_SUB, 4>;
    case M68K_K_EXG_DD: return op_exg_dd;
    case M68K_K_EXG_AA: return op_exg_aa;
    case M68K_K_EXG_DA: return op_exg_da;
    case M68K_K_SHIFT_REG:
    case M68K_K_SHIFT_MEM: return shift_handler(i);
    // Every kind without a case of its own ends as an illegal instruction, so no table entry is
    // left null.
    default: return op_illegal;
    }
}

}  // namespace

// Has to run before the first instruction is dispatched, as the table starts out all null. Each
// opcode is decoded once here, and the same result is handed to the idle-loop code, so both work
// from one decoding.
void m68k_build_handlers(void) {
    for (uint32_t op = 0; op < 0x10000; op++) {
        const M68kOpInfo info = m68k_decode(op);
        m68k_handlers[op] = handler_for(info, op);
        m68k_idle_note(op, info);
    }
}
