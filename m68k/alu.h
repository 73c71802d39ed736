/* The 68000's arithmetic and logic, as pure functions.
 *
 * Every result and condition flag of the integer operations is computed here
 * once, for the interpreter's handlers and for the helpers that recompiled
 * code calls, so that interpreted and native execution cannot disagree.
 *
 * Each function takes a flag record `f` (any type with assignable byte
 * members x, n, z, v, c holding 0 or 1) and writes exactly the flags the
 * operation changes; every other flag keeps its value. Operands arrive as
 * unsigned 32-bit values; a byte or word operation uses their low bits and
 * returns its result zero-extended. `B` is the operand size in bytes.
 *
 * Where the 68000 leaves a flag undefined, the value here is this system's
 * own fixed choice (noted beside the function), which native code copies.
 * Deliberate departures from the chip: a division that overflows sets V and
 * keeps N, Z and C; the signed division of 0x80000000 by -1 gives 0 with Z.
 * No cycles are counted here.
 */
#ifndef M68K_ALU_H
#define M68K_ALU_H

#include <cstdint>

// Recompiled routines include this header through generated/m68k_helpers.h,
// which defines M68K_ALU_INLINE to force every operation inline there: in a
// large routine the compiler may leave a call out of line, and the flag
// record passed to it would then pin the routine's flags to memory. The
// interpreter keeps the compiler's own choice. The two builds of the same
// functions live in different inline namespaces, so a program that links
// both never holds two differing definitions of one function.
#ifndef M68K_ALU_INLINE
#define M68K_ALU_INLINE inline
#define M68K_ALU_VARIANT compiler_inlined
#endif
#ifndef M68K_ALU_VARIANT
#error "a file that sets M68K_ALU_INLINE names its own M68K_ALU_VARIANT"
#endif

namespace m68k_alu {
inline namespace M68K_ALU_VARIANT {

template <int B> constexpr uint32_t mask() { return B == 1 ? 0xFFu : B == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
template <int B> constexpr int bits() { return 8 * B; }
template <int B> M68K_ALU_INLINE uint8_t sign(uint32_t v) { return static_cast<uint8_t>((v >> (8 * B - 1)) & 1); }
template <int B> M68K_ALU_INLINE uint32_t sext(uint32_t v) {
    if constexpr (B == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    else if constexpr (B == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    else return v;
}

template <int B, class F> M68K_ALU_INLINE void set_nz(F& f, uint32_t r) {
    f.n = sign<B>(r);
    f.z = (r & mask<B>()) == 0;
}

/* Moves, tests and logic: N and Z from the value, V = C = 0, X kept. */
template <int B, class F> M68K_ALU_INLINE uint32_t logic(F& f, uint32_t v) {
    v &= mask<B>();
    set_nz<B>(f, v);
    f.v = 0;
    f.c = 0;
    return v;
}

template <int B, class F> M68K_ALU_INLINE uint32_t add(F& f, uint32_t s, uint32_t d) {
    s &= mask<B>();
    d &= mask<B>();
    uint32_t r = (s + d) & mask<B>();
    f.c = f.x = r < d;
    f.v = sign<B>((s ^ r) & (d ^ r));
    set_nz<B>(f, r);
    return r;
}

/* d - s */
template <int B, class F> M68K_ALU_INLINE uint32_t sub(F& f, uint32_t s, uint32_t d) {
    s &= mask<B>();
    d &= mask<B>();
    uint32_t r = (d - s) & mask<B>();
    f.c = f.x = s > d;
    f.v = sign<B>((s ^ d) & (r ^ d));
    set_nz<B>(f, r);
    return r;
}

template <int B, class F> M68K_ALU_INLINE void cmp(F& f, uint32_t s, uint32_t d) {
    s &= mask<B>();
    d &= mask<B>();
    uint32_t r = (d - s) & mask<B>();
    f.c = s > d;
    f.v = sign<B>((s ^ d) & (r ^ d));
    set_nz<B>(f, r);
}

/* ADDX/SUBX/NEGX: X is the carry in; Z is only ever cleared, so a chain of
 * extended operations tests the whole multi-word result. */
template <int B, class F> M68K_ALU_INLINE uint32_t addx(F& f, uint32_t s, uint32_t d) {
    s &= mask<B>();
    d &= mask<B>();
    uint64_t wide = static_cast<uint64_t>(s) + d + f.x;
    uint32_t r = static_cast<uint32_t>(wide) & mask<B>();
    f.c = f.x = static_cast<uint8_t>((wide >> bits<B>()) & 1);
    f.v = sign<B>((s ^ r) & (d ^ r));
    f.n = sign<B>(r);
    if (r) f.z = 0;
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t subx(F& f, uint32_t s, uint32_t d) {
    s &= mask<B>();
    d &= mask<B>();
    uint64_t wide = static_cast<uint64_t>(d) - s - f.x;
    uint32_t r = static_cast<uint32_t>(wide) & mask<B>();
    f.c = f.x = static_cast<uint8_t>((wide >> bits<B>()) & 1);
    f.v = sign<B>((s ^ d) & (r ^ d));
    f.n = sign<B>(r);
    if (r) f.z = 0;
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t neg(F& f, uint32_t v) { return sub<B>(f, v, 0); }
template <int B, class F> M68K_ALU_INLINE uint32_t negx(F& f, uint32_t v) { return subx<B>(f, v, 0); }

/* Shifts and rotates take any count; the count is reduced modulo 64 first,
 * as the 68000 does for a register count. A count of 0 leaves the value,
 * clears C and V and keeps X. */
template <int B, class F> M68K_ALU_INLINE uint32_t asl(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    if (c == 0) {
        f.c = 0;
        f.v = 0;
        set_nz<B>(f, v);
        return v;
    }
    uint32_t r;
    if (static_cast<int>(c) < n) {
        r = (v << c) & mask<B>();
        f.c = f.x = static_cast<uint8_t>((v >> (n - c)) & 1);
        /* V: the top c + 1 bits were not all equal, so the sign changed at
         * some step of the shift. */
        uint32_t top = v >> (n - 1 - c);
        uint32_t all = (2u << c) - 1;
        f.v = top != 0 && top != all;
    } else {
        r = 0;
        f.c = f.x = static_cast<int>(c) == n ? static_cast<uint8_t>(v & 1) : 0;
        f.v = v != 0;
    }
    set_nz<B>(f, r);
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t asr(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    if (c == 0) {
        f.c = 0;
        set_nz<B>(f, v);
        return v;
    }
    uint32_t r;
    if (static_cast<int>(c) < n) {
        r = static_cast<uint32_t>(static_cast<int32_t>(sext<B>(v)) >> c) & mask<B>();
        f.c = f.x = static_cast<uint8_t>((v >> (c - 1)) & 1);
    } else {
        uint8_t s = sign<B>(v);
        r = s ? mask<B>() : 0;
        f.c = f.x = s;
    }
    set_nz<B>(f, r);
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t lsl(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    if (c == 0) {
        f.c = 0;
        set_nz<B>(f, v);
        return v;
    }
    uint32_t r;
    if (static_cast<int>(c) <= n) {
        r = static_cast<uint32_t>((static_cast<uint64_t>(v) << c) & mask<B>());
        f.c = f.x = static_cast<uint8_t>((v >> (n - c)) & 1);
    } else {
        r = 0;
        f.c = f.x = 0;
    }
    set_nz<B>(f, r);
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t lsr(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    if (c == 0) {
        f.c = 0;
        set_nz<B>(f, v);
        return v;
    }
    uint32_t r;
    if (static_cast<int>(c) <= n) {
        r = static_cast<uint32_t>(static_cast<uint64_t>(v) >> c);
        f.c = f.x = static_cast<uint8_t>((v >> (c - 1)) & 1);
    } else {
        r = 0;
        f.c = f.x = 0;
    }
    set_nz<B>(f, r);
    return r;
}

/* ROL/ROR: X kept, V = 0; C is the last bit rotated out (0 for count 0). */
template <int B, class F> M68K_ALU_INLINE uint32_t rol(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    uint32_t r = v;
    if (c == 0) {
        f.c = 0;
    } else {
        uint32_t k = c & (n - 1);
        if (k) r = ((v << k) | (v >> (n - k))) & mask<B>();
        f.c = static_cast<uint8_t>(r & 1);
    }
    set_nz<B>(f, r);
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t ror(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    uint32_t r = v;
    if (c == 0) {
        f.c = 0;
    } else {
        uint32_t k = c & (n - 1);
        if (k) r = ((v >> k) | (v << (n - k))) & mask<B>();
        f.c = sign<B>(r);
    }
    set_nz<B>(f, r);
    return r;
}

/* ROXL/ROXR rotate through X: the operand and X form a (size + 1)-bit ring.
 * C always ends equal to X, also for an empty rotation. */
template <int B, class F> M68K_ALU_INLINE uint32_t roxl(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    uint32_t r = v;
    uint32_t m = c % (n + 1);
    if (c != 0 && m != 0) {
        uint64_t ring = (static_cast<uint64_t>(f.x) << n) | v;
        ring = ((ring << m) | (ring >> (n + 1 - m))) & ((2ull << n) - 1);
        r = static_cast<uint32_t>(ring) & mask<B>();
        f.x = static_cast<uint8_t>((ring >> n) & 1);
    }
    f.c = f.x;
    set_nz<B>(f, r);
    return r;
}

template <int B, class F> M68K_ALU_INLINE uint32_t roxr(F& f, uint32_t v, uint32_t count) {
    const uint32_t c = count & 63;
    const int n = bits<B>();
    v &= mask<B>();
    f.v = 0;
    uint32_t r = v;
    uint32_t m = c % (n + 1);
    if (c != 0 && m != 0) {
        uint64_t ring = (static_cast<uint64_t>(f.x) << n) | v;
        ring = ((ring >> m) | (ring << (n + 1 - m))) & ((2ull << n) - 1);
        r = static_cast<uint32_t>(ring) & mask<B>();
        f.x = static_cast<uint8_t>((ring >> n) & 1);
    }
    f.c = f.x;
    set_nz<B>(f, r);
    return r;
}

/* ABCD: decimal adjust of the binary sum. V (undefined on the chip) is bit 7
 * of the adjusted result AND NOT the raw low-digit sum, which always equals N.
 * Z is only cleared. */
template <class F> M68K_ALU_INLINE uint32_t abcd(F& f, uint32_t s, uint32_t d) {
    uint32_t low = (s & 0x0F) + (d & 0x0F) + f.x;
    uint32_t r = (s & 0xF0) + (d & 0xF0) + low;
    if (low > 9) r += 6;
    if (r > 0x99) {
        f.c = f.x = 1;
        r -= 0xA0;
    } else {
        f.c = f.x = 0;
    }
    f.n = static_cast<uint8_t>((r >> 7) & 1);
    f.v = static_cast<uint8_t>(((~low & r) >> 7) & 1);
    if (r & 0xFF) f.z = 0;
    return r & 0xFF;
}

/* SBCD: d - s - X in decimal. The adjustment follows the chip: 6 off the low
 * digit when it borrowed, 0x60 off when the whole byte borrowed. V (undefined
 * on the chip) is set when the adjustment turned bit 7 from 1 to 0. */
template <class F> M68K_ALU_INLINE uint32_t sbcd(F& f, uint32_t s, uint32_t d) {
    s &= 0xFF;
    d &= 0xFF;
    uint32_t raw = (d - s - f.x) & 0x1FF;
    uint32_t low_borrow = ((d & 0x0F) < (s & 0x0F) + f.x) ? 1u : 0u;
    uint32_t r = raw;
    if (low_borrow) r -= 6;
    uint32_t borrow = (d < s + f.x) ? 1u : 0u;
    if (borrow) r -= 0x60;
    r &= 0xFF;
    uint32_t c = borrow | ((raw & 0x100) == 0 && low_borrow && (raw & 0xFF) < 6 ? 1u : 0u);
    f.c = f.x = static_cast<uint8_t>(c);
    f.v = static_cast<uint8_t>(((raw & ~r) >> 7) & 1);
    f.n = static_cast<uint8_t>((r >> 7) & 1);
    if (r) f.z = 0;
    return r;
}

template <class F> M68K_ALU_INLINE uint32_t nbcd(F& f, uint32_t v) { return sbcd(f, v, 0); }

template <class F> M68K_ALU_INLINE uint32_t mulu(F& f, uint32_t s, uint32_t d) {
    uint32_t r = (s & 0xFFFF) * (d & 0xFFFF);
    return logic<4>(f, r);
}

template <class F> M68K_ALU_INLINE uint32_t muls(F& f, uint32_t s, uint32_t d) {
    int32_t r = static_cast<int32_t>(static_cast<int16_t>(s)) * static_cast<int16_t>(d);
    return logic<4>(f, static_cast<uint32_t>(r));
}

/* Divides the register by the 16-bit divisor. False on a zero divisor with
 * nothing written. An overflowing quotient sets V and keeps the register and
 * N, Z, C. Otherwise remainder in the high word, quotient in the low word. */
template <class F> M68K_ALU_INLINE bool divu(F& f, uint32_t divisor, uint32_t& reg) {
    divisor &= 0xFFFF;
    if (divisor == 0) return false;
    uint32_t q = reg / divisor;
    uint32_t rem = reg % divisor;
    if (q > 0xFFFF) {
        f.v = 1;
        return true;
    }
    reg = (rem << 16) | q;
    f.v = 0;
    f.c = 0;
    f.z = q == 0;
    f.n = static_cast<uint8_t>((q >> 15) & 1);
    return true;
}

template <class F> M68K_ALU_INLINE bool divs(F& f, uint32_t divisor, uint32_t& reg) {
    int32_t dv = static_cast<int16_t>(divisor);
    if (dv == 0) return false;
    if (reg == 0x80000000u && dv == -1) {
        reg = 0;
        f.n = 0;
        f.z = 1;
        f.v = 0;
        f.c = 0;
        return true;
    }
    int32_t dd = static_cast<int32_t>(reg);
    int32_t q = dd / dv;
    int32_t rem = dd % dv;
    if (q < -32768 || q > 32767) {
        f.v = 1;
        return true;
    }
    reg = (static_cast<uint32_t>(rem) << 16) | (static_cast<uint32_t>(q) & 0xFFFF);
    f.v = 0;
    f.c = 0;
    f.z = (q & 0xFFFF) == 0;
    f.n = static_cast<uint8_t>((q >> 15) & 1);
    return true;
}

/* Condition codes 0-15 (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE). */
template <class F> M68K_ALU_INLINE bool cond(const F& f, uint32_t cc) {
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !f.c && !f.z;
    case 3: return f.c || f.z;
    case 4: return !f.c;
    case 5: return f.c;
    case 6: return !f.z;
    case 7: return f.z;
    case 8: return !f.v;
    case 9: return f.v;
    case 10: return !f.n;
    case 11: return f.n;
    case 12: return f.n == f.v;
    case 13: return f.n != f.v;
    case 14: return !f.z && f.n == f.v;
    default: return f.z || f.n != f.v;
    }
}

}  // namespace M68K_ALU_VARIANT
}  // namespace m68k_alu

#endif
