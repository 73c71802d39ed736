// The 68000 helpers that recompiled routines call: results and condition
// flags of additions, subtractions, comparisons, logic, shifts, rotates, BCD
// addition and divisions, and guest memory accesses through the page tables.
//
// Every flag rule is the interpreter's own: each helper is a thin wrapper
// over the pure ALU core (m68k/alu.h) that the interpreter's handlers use.
// Each comes in two forms: one storing its flags into CpuState's flag bytes,
// and one taking the flag record to write as its first argument, which
// routines use for the flags they keep in host locals (GuestFlags, below).
// A helper adds no cycles, counts no instruction and raises no exception;
// the divide helpers report a zero divisor by returning false, and the
// routine raises vector 5 itself.
//
// Operands are unsigned 32-bit; word helpers use the low 16 bits and return
// results zero-extended. Arithmetic takes (source, destination); shifts and
// rotates take (value, count) with the count reduced modulo 64.
//
// Memory: a byte access uses address & 0xFFFFFF, a word or long access
// address & 0xFFFFFE; a long is two word accesses, high word first, each
// with its own page lookup made at the moment of the access (an access that
// goes out of line may remap pages). A null page entry sends the access to
// mem_read8/16 or mem_write8/16. The in-page half is one big-endian load or
// store from the page pointer, expanded in place; a long whose low word
// lies in the next page, and every access to a page without memory, takes
// the cold out-of-line half, which makes the word accesses one by one. The
// routines' forms take the block's clock (BlockClock) and store it before
// the out-of-line half, so that devices see `cycles` as of the current
// instruction.
#pragma once

#include <cstdint>
#include <cstring>

#ifndef M68K_ALU_INLINE
#define M68K_ALU_INLINE inline __attribute__((always_inline))
#define M68K_ALU_VARIANT force_inlined
#endif
#include "m68k/alu.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/memmap.h"

// Helpers are expanded at their call sites, whatever the size of the
// routine; the out-of-line halves of guest accesses are cold code.
#define M68K_HELPER_INLINE inline __attribute__((always_inline))
#define M68K_HELPER_COLD [[gnu::noinline, gnu::cold]] inline

namespace m68k_helpers_detail {

// The flag bytes of CpuState seen as the ALU core's flag record.
struct CpuFlags {
    uint8_t& x;
    uint8_t& n;
    uint8_t& z;
    uint8_t& v;
    uint8_t& c;
};

inline CpuFlags flags() { return CpuFlags{cpu.flag_x, cpu.flag_n, cpu.flag_z, cpu.flag_v, cpu.flag_c}; }

}  // namespace m68k_helpers_detail

// ---- addition, subtraction, comparison ------------------------------------

template <class F> M68K_HELPER_INLINE uint32_t alu_add16(F& f, uint32_t s, uint32_t d) { return m68k_alu::add<2>(f, s, d); }
inline uint32_t alu_add16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_add16(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_add32(F& f, uint32_t s, uint32_t d) { return m68k_alu::add<4>(f, s, d); }
inline uint32_t alu_add32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_add32(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_sub16(F& f, uint32_t s, uint32_t d) { return m68k_alu::sub<2>(f, s, d); }
inline uint32_t alu_sub16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_sub16(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_sub32(F& f, uint32_t s, uint32_t d) { return m68k_alu::sub<4>(f, s, d); }
inline uint32_t alu_sub32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_sub32(f, s, d);
}
template <class F> M68K_HELPER_INLINE void alu_cmp16(F& f, uint32_t s, uint32_t d) { m68k_alu::cmp<2>(f, s, d); }
inline void alu_cmp16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    alu_cmp16(f, s, d);
}
template <class F> M68K_HELPER_INLINE void alu_cmp32(F& f, uint32_t s, uint32_t d) { m68k_alu::cmp<4>(f, s, d); }
inline void alu_cmp32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    alu_cmp32(f, s, d);
}

// ---- flags of results the routine computed itself -------------------------

template <class F> M68K_HELPER_INLINE uint32_t flags_logic8(F& f, uint32_t v) { return m68k_alu::logic<1>(f, v); }
inline uint32_t flags_logic8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return flags_logic8(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t flags_logic16(F& f, uint32_t v) { return m68k_alu::logic<2>(f, v); }
inline uint32_t flags_logic16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return flags_logic16(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t flags_logic32(F& f, uint32_t v) { return m68k_alu::logic<4>(f, v); }
inline uint32_t flags_logic32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return flags_logic32(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t flags_nz16(F& f, uint32_t v) {
    m68k_alu::set_nz<2>(f, v);
    return v & 0xFFFF;
}
inline uint32_t flags_nz16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return flags_nz16(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t flags_nz32(F& f, uint32_t v) {
    m68k_alu::set_nz<4>(f, v);
    return v;
}
inline uint32_t flags_nz32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return flags_nz32(f, v);
}

// ---- shifts and rotates ----------------------------------------------------

template <class F> M68K_HELPER_INLINE uint32_t alu_asl16(F& f, uint32_t v, uint32_t c) { return m68k_alu::asl<2>(f, v, c); }
inline uint32_t alu_asl16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_asl16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_asl32(F& f, uint32_t v, uint32_t c) { return m68k_alu::asl<4>(f, v, c); }
inline uint32_t alu_asl32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_asl32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_asr16(F& f, uint32_t v, uint32_t c) { return m68k_alu::asr<2>(f, v, c); }
inline uint32_t alu_asr16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_asr16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_asr32(F& f, uint32_t v, uint32_t c) { return m68k_alu::asr<4>(f, v, c); }
inline uint32_t alu_asr32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_asr32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_lsl16(F& f, uint32_t v, uint32_t c) { return m68k_alu::lsl<2>(f, v, c); }
inline uint32_t alu_lsl16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_lsl16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_lsl32(F& f, uint32_t v, uint32_t c) { return m68k_alu::lsl<4>(f, v, c); }
inline uint32_t alu_lsl32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_lsl32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_lsr16(F& f, uint32_t v, uint32_t c) { return m68k_alu::lsr<2>(f, v, c); }
inline uint32_t alu_lsr16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_lsr16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_lsr32(F& f, uint32_t v, uint32_t c) { return m68k_alu::lsr<4>(f, v, c); }
inline uint32_t alu_lsr32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_lsr32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_rol16(F& f, uint32_t v, uint32_t c) { return m68k_alu::rol<2>(f, v, c); }
inline uint32_t alu_rol16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_rol16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_roxl16(F& f, uint32_t v, uint32_t c) { return m68k_alu::roxl<2>(f, v, c); }
inline uint32_t alu_roxl16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_roxl16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_roxr16(F& f, uint32_t v, uint32_t c) { return m68k_alu::roxr<2>(f, v, c); }
inline uint32_t alu_roxr16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_roxr16(f, v, c);
}

// ---- BCD and division ------------------------------------------------------

template <class F> M68K_HELPER_INLINE uint32_t alu_abcd8(F& f, uint32_t s, uint32_t d) { return m68k_alu::abcd(f, s, d); }
inline uint32_t alu_abcd8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_abcd8(f, s, d);
}
template <class F> M68K_HELPER_INLINE bool alu_divu16(F& f, uint32_t divisor, uint32_t& reg) { return m68k_alu::divu(f, divisor, reg); }
inline bool alu_divu16(uint32_t divisor, uint32_t* reg) {
    auto f = m68k_helpers_detail::flags();
    return alu_divu16(f, divisor, *reg);
}
template <class F> M68K_HELPER_INLINE bool alu_divs16(F& f, uint32_t divisor, uint32_t& reg) { return m68k_alu::divs(f, divisor, reg); }
inline bool alu_divs16(uint32_t divisor, uint32_t* reg) {
    auto f = m68k_helpers_detail::flags();
    return alu_divs16(f, divisor, *reg);
}

// ---- further helpers of the same form --------------------------------------
// The operations the table above leaves to the routine's own code: byte
// addition, subtraction and comparison, the extended and negating forms, the
// other shift and rotate sizes, BCD subtraction and negation, and the word
// multiplications (32-bit product; N and Z from it, V = C = 0). Same ALU
// core, so the same flags as the interpreter.

template <class F> M68K_HELPER_INLINE uint32_t alu_add8(F& f, uint32_t s, uint32_t d) { return m68k_alu::add<1>(f, s, d); }
inline uint32_t alu_add8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_add8(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_sub8(F& f, uint32_t s, uint32_t d) { return m68k_alu::sub<1>(f, s, d); }
inline uint32_t alu_sub8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_sub8(f, s, d);
}
template <class F> M68K_HELPER_INLINE void alu_cmp8(F& f, uint32_t s, uint32_t d) { m68k_alu::cmp<1>(f, s, d); }
inline void alu_cmp8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    alu_cmp8(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_addx8(F& f, uint32_t s, uint32_t d) { return m68k_alu::addx<1>(f, s, d); }
inline uint32_t alu_addx8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_addx8(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_addx16(F& f, uint32_t s, uint32_t d) { return m68k_alu::addx<2>(f, s, d); }
inline uint32_t alu_addx16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_addx16(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_addx32(F& f, uint32_t s, uint32_t d) { return m68k_alu::addx<4>(f, s, d); }
inline uint32_t alu_addx32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_addx32(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_subx8(F& f, uint32_t s, uint32_t d) { return m68k_alu::subx<1>(f, s, d); }
inline uint32_t alu_subx8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_subx8(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_subx16(F& f, uint32_t s, uint32_t d) { return m68k_alu::subx<2>(f, s, d); }
inline uint32_t alu_subx16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_subx16(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_subx32(F& f, uint32_t s, uint32_t d) { return m68k_alu::subx<4>(f, s, d); }
inline uint32_t alu_subx32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_subx32(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_neg8(F& f, uint32_t v) { return m68k_alu::neg<1>(f, v); }
inline uint32_t alu_neg8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_neg8(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_neg16(F& f, uint32_t v) { return m68k_alu::neg<2>(f, v); }
inline uint32_t alu_neg16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_neg16(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_neg32(F& f, uint32_t v) { return m68k_alu::neg<4>(f, v); }
inline uint32_t alu_neg32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_neg32(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_negx8(F& f, uint32_t v) { return m68k_alu::negx<1>(f, v); }
inline uint32_t alu_negx8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_negx8(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_negx16(F& f, uint32_t v) { return m68k_alu::negx<2>(f, v); }
inline uint32_t alu_negx16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_negx16(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_negx32(F& f, uint32_t v) { return m68k_alu::negx<4>(f, v); }
inline uint32_t alu_negx32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_negx32(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_asl8(F& f, uint32_t v, uint32_t c) { return m68k_alu::asl<1>(f, v, c); }
inline uint32_t alu_asl8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_asl8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_asr8(F& f, uint32_t v, uint32_t c) { return m68k_alu::asr<1>(f, v, c); }
inline uint32_t alu_asr8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_asr8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_lsl8(F& f, uint32_t v, uint32_t c) { return m68k_alu::lsl<1>(f, v, c); }
inline uint32_t alu_lsl8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_lsl8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_lsr8(F& f, uint32_t v, uint32_t c) { return m68k_alu::lsr<1>(f, v, c); }
inline uint32_t alu_lsr8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_lsr8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_rol8(F& f, uint32_t v, uint32_t c) { return m68k_alu::rol<1>(f, v, c); }
inline uint32_t alu_rol8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_rol8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_rol32(F& f, uint32_t v, uint32_t c) { return m68k_alu::rol<4>(f, v, c); }
inline uint32_t alu_rol32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_rol32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_ror8(F& f, uint32_t v, uint32_t c) { return m68k_alu::ror<1>(f, v, c); }
inline uint32_t alu_ror8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_ror8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_ror16(F& f, uint32_t v, uint32_t c) { return m68k_alu::ror<2>(f, v, c); }
inline uint32_t alu_ror16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_ror16(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_ror32(F& f, uint32_t v, uint32_t c) { return m68k_alu::ror<4>(f, v, c); }
inline uint32_t alu_ror32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_ror32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_roxl8(F& f, uint32_t v, uint32_t c) { return m68k_alu::roxl<1>(f, v, c); }
inline uint32_t alu_roxl8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_roxl8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_roxl32(F& f, uint32_t v, uint32_t c) { return m68k_alu::roxl<4>(f, v, c); }
inline uint32_t alu_roxl32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_roxl32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_roxr8(F& f, uint32_t v, uint32_t c) { return m68k_alu::roxr<1>(f, v, c); }
inline uint32_t alu_roxr8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_roxr8(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_roxr32(F& f, uint32_t v, uint32_t c) { return m68k_alu::roxr<4>(f, v, c); }
inline uint32_t alu_roxr32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return alu_roxr32(f, v, c);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_sbcd8(F& f, uint32_t s, uint32_t d) { return m68k_alu::sbcd(f, s, d); }
inline uint32_t alu_sbcd8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_sbcd8(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_nbcd8(F& f, uint32_t v) { return m68k_alu::nbcd(f, v); }
inline uint32_t alu_nbcd8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return alu_nbcd8(f, v);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_mulu16(F& f, uint32_t s, uint32_t d) { return m68k_alu::mulu(f, s, d); }
inline uint32_t alu_mulu16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_mulu16(f, s, d);
}
template <class F> M68K_HELPER_INLINE uint32_t alu_muls16(F& f, uint32_t s, uint32_t d) { return m68k_alu::muls(f, s, d); }
inline uint32_t alu_muls16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return alu_muls16(f, s, d);
}

// ---- a routine's own state -------------------------------------------------
// A routine keeps the registers it uses, the five flags and the two
// counters in host locals for the whole block and writes them back at
// every exit and before every call that reads or changes them
// (cpu_set_sr, cpu_raise_exception). An out-of-line access stores only the
// counters before the bus sees it: devices read `cycles` as the current
// time, and nothing on the bus writes either counter or reads or writes the
// register file or the flags. `cycle_deadline` is never copied: every
// deadline check reads it afresh, since a device may lower it.

struct GuestFlags {
    uint8_t x, n, z, v, c;   // each 0 or 1, as CpuState's flag bytes
};
inline GuestFlags flags_load() { return GuestFlags{cpu.flag_x, cpu.flag_n, cpu.flag_z, cpu.flag_v, cpu.flag_c}; }
inline void flags_store(const GuestFlags& f) {
    cpu.flag_x = f.x;
    cpu.flag_n = f.n;
    cpu.flag_z = f.z;
    cpu.flag_v = f.v;
    cpu.flag_c = f.c;
}
// The condition byte (X bit 4, N 3, Z 2, V 1, C 0) for MOVE to CCR, ANDI,
// ORI and EORI to CCR and RTR, which change only the five flags.
inline uint32_t ccr_pack(const GuestFlags& f) { return (f.x << 4) | (f.n << 3) | (f.z << 2) | (f.v << 1) | f.c; }
inline void ccr_split(GuestFlags& f, uint32_t v) {
    f.x = (v >> 4) & 1;
    f.n = (v >> 3) & 1;
    f.z = (v >> 2) & 1;
    f.v = (v >> 1) & 1;
    f.c = v & 1;
}
// SR from the routine's flags and CpuState's T, S and mask, which only
// cpu_set_sr changes (and a routine returns right after calling it).
inline uint32_t sr_pack(const GuestFlags& f) {
    return (cpu.flag_t << 15) | (cpu.flag_s << 13) | (cpu.int_mask << 8) | ccr_pack(f);
}

struct BlockClock {
    int64_t cycles;    // the block's copy of `cycles`
    uint64_t instrs;   // the block's copy of `instr_count`
    // The clock with the cost and count of the instructions the routine
    // has not added yet: what a device reached out of line must see.
    BlockClock at(int64_t more_cycles, uint64_t more_instrs) const {
        return BlockClock{cycles + more_cycles, instrs + more_instrs};
    }
};
inline BlockClock clock_load() { return BlockClock{cycles, instr_count}; }
inline void clock_store(const BlockClock& clk) {
    cycles = clk.cycles;
    instr_count = clk.instrs;
}

// ---- guest memory ----------------------------------------------------------
// The in-page half of every access is one big-endian load or store from the
// page pointer; the out-of-line half is cold code of its own. Each access
// comes in two forms with one body: the plain one, and a routine's, which
// takes the block's clock and stores it before the out-of-line half.

namespace m68k_helpers_detail {

M68K_HELPER_INLINE void store_be16(uint8_t* p, uint32_t value) {
    const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(value));
    std::memcpy(p, &v, 2);
}
M68K_HELPER_INLINE void store_be32(uint8_t* p, uint32_t value) {
    const uint32_t v = __builtin_bswap32(value);
    std::memcpy(p, &v, 4);
}

// A long whose two words lie in one page: its offset is at most 0xFFFC.
// The last word of a page has its low word in the next page, looked up
// afresh (and possibly out of line) after the high word's access.
M68K_HELPER_INLINE bool long_in_page(uint32_t a) { return (a & 0xFFFF) != 0xFFFE; }

// The out-of-line halves. Each word of a long looks its page up again,
// after the previous word's access, because that access may remap pages.
M68K_HELPER_COLD uint32_t read8_slow(uint32_t a) { return mem_read8(a); }
M68K_HELPER_COLD uint32_t read16_slow(uint32_t a) { return mem_read16(a); }
M68K_HELPER_COLD uint32_t read32_slow(uint32_t a) {
    const uint32_t hi = mem_read16_paged(a);
    return (hi << 16) | mem_read16_paged((a + 2) & 0xFFFFFE);
}
M68K_HELPER_COLD void write8_slow(uint32_t a, uint32_t value) { mem_write8(a, value & 0xFF); }
M68K_HELPER_COLD void write16_slow(uint32_t a, uint32_t value) { mem_write16(a, value & 0xFFFF); }
M68K_HELPER_COLD void write32_slow(uint32_t a, uint32_t value) {
    mem_write16_paged(a, value >> 16);
    mem_write16_paged((a + 2) & 0xFFFFFE, value & 0xFFFF);
}
M68K_HELPER_COLD void write32_low_first_slow(uint32_t a, uint32_t value) {
    mem_write16_paged((a + 2) & 0xFFFFFE, value & 0xFFFF);
    mem_write16_paged(a, value >> 16);
}

// What an access does before its out-of-line half: nothing in the plain
// form; in a routine's, store the block's clock, so that devices see
// `cycles` as of the current instruction.
struct NoClock {};
M68K_HELPER_INLINE void before_slow(const NoClock&) {}
M68K_HELPER_INLINE void before_slow(const BlockClock& clk) { clock_store(clk); }

template <class Clock> M68K_HELPER_INLINE uint32_t read8(const Clock& clk, uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    const uint8_t* p = read_pages[a >> 16];
    if (__builtin_expect(p != nullptr, 1)) return p[a & 0xFFFF];
    before_slow(clk);
    const uint32_t v = read8_slow(a);
    return v;
}
// Words and longs are swapped once, after the two halves meet, so that a
// value stored again unchanged (a memory-to-memory move) is never swapped.
template <class Clock> M68K_HELPER_INLINE uint32_t read16(const Clock& clk, uint32_t address) {
    const uint32_t a = address & 0xFFFFFE;
    const uint8_t* p = read_pages[a >> 16];
    uint16_t raw;   // as memory holds it
    if (__builtin_expect(p != nullptr, 1)) {
        std::memcpy(&raw, p + (a & 0xFFFF), 2);
    } else {
        before_slow(clk);
        raw = __builtin_bswap16(static_cast<uint16_t>(read16_slow(a)));
    }
    return __builtin_bswap16(raw);
}
template <class Clock> M68K_HELPER_INLINE uint32_t read32(const Clock& clk, uint32_t address) {
    const uint32_t a = address & 0xFFFFFE;
    const uint8_t* p = read_pages[a >> 16];
    uint32_t raw;   // as memory holds it
    if (__builtin_expect(p != nullptr && long_in_page(a), 1)) {
        std::memcpy(&raw, p + (a & 0xFFFF), 4);
    } else {
        before_slow(clk);
        raw = __builtin_bswap32(read32_slow(a));
    }
    return __builtin_bswap32(raw);
}
template <class Clock> M68K_HELPER_INLINE void write8(const Clock& clk, uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFF;
    uint8_t* p = write_pages[a >> 16];
    if (__builtin_expect(p != nullptr, 1)) {
        p[a & 0xFFFF] = static_cast<uint8_t>(value);
        return;
    }
    before_slow(clk);
    write8_slow(a, value);
}
template <class Clock> M68K_HELPER_INLINE void write16(const Clock& clk, uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFE;
    uint8_t* p = write_pages[a >> 16];
    if (__builtin_expect(p != nullptr, 1)) {
        store_be16(p + (a & 0xFFFF), value);
        return;
    }
    before_slow(clk);
    write16_slow(a, value);
}
// MOVE.L and MOVEM.L to -(An) write the low word first. In one page of
// memory the order cannot be seen, so only the out-of-line half differs.
template <void (*Slow)(uint32_t, uint32_t), class Clock>
M68K_HELPER_INLINE void write32(const Clock& clk, uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFE;
    uint8_t* p = write_pages[a >> 16];
    if (__builtin_expect(p != nullptr && long_in_page(a), 1)) {
        store_be32(p + (a & 0xFFFF), value);
        return;
    }
    before_slow(clk);
    Slow(a, value);
}

}  // namespace m68k_helpers_detail

M68K_HELPER_INLINE uint32_t guest_read8(uint32_t address) {
    return m68k_helpers_detail::read8(m68k_helpers_detail::NoClock{}, address);
}
M68K_HELPER_INLINE uint32_t guest_read16(uint32_t address) {
    return m68k_helpers_detail::read16(m68k_helpers_detail::NoClock{}, address);
}
M68K_HELPER_INLINE uint32_t guest_read32(uint32_t address) {
    return m68k_helpers_detail::read32(m68k_helpers_detail::NoClock{}, address);
}
M68K_HELPER_INLINE void guest_write8(uint32_t address, uint32_t value) {
    m68k_helpers_detail::write8(m68k_helpers_detail::NoClock{}, address, value);
}
M68K_HELPER_INLINE void guest_write16(uint32_t address, uint32_t value) {
    m68k_helpers_detail::write16(m68k_helpers_detail::NoClock{}, address, value);
}
M68K_HELPER_INLINE void guest_write32(uint32_t address, uint32_t value) {
    m68k_helpers_detail::write32<m68k_helpers_detail::write32_slow>(m68k_helpers_detail::NoClock{}, address, value);
}
M68K_HELPER_INLINE void guest_write32_low_first(uint32_t address, uint32_t value) {
    m68k_helpers_detail::write32<m68k_helpers_detail::write32_low_first_slow>(m68k_helpers_detail::NoClock{}, address,
                                                                               value);
}
inline void guest_push32(uint32_t value) {
    cpu.addr_regs[7] -= 4;
    guest_write32(cpu.addr_regs[7], value);
}
inline uint32_t guest_pop32() {
    uint32_t v = guest_read32(cpu.addr_regs[7]);
    cpu.addr_regs[7] += 4;
    return v;
}

// The accesses of a routine.
M68K_HELPER_INLINE uint32_t guest_read8(const BlockClock& clk, uint32_t address) {
    return m68k_helpers_detail::read8(clk, address);
}
M68K_HELPER_INLINE uint32_t guest_read16(const BlockClock& clk, uint32_t address) {
    return m68k_helpers_detail::read16(clk, address);
}
M68K_HELPER_INLINE uint32_t guest_read32(const BlockClock& clk, uint32_t address) {
    return m68k_helpers_detail::read32(clk, address);
}
M68K_HELPER_INLINE void guest_write8(const BlockClock& clk, uint32_t address, uint32_t value) {
    m68k_helpers_detail::write8(clk, address, value);
}
M68K_HELPER_INLINE void guest_write16(const BlockClock& clk, uint32_t address, uint32_t value) {
    m68k_helpers_detail::write16(clk, address, value);
}
M68K_HELPER_INLINE void guest_write32(const BlockClock& clk, uint32_t address, uint32_t value) {
    m68k_helpers_detail::write32<m68k_helpers_detail::write32_slow>(clk, address, value);
}
M68K_HELPER_INLINE void guest_write32_low_first(const BlockClock& clk, uint32_t address, uint32_t value) {
    m68k_helpers_detail::write32<m68k_helpers_detail::write32_low_first_slow>(clk, address, value);
}
// The stack pointer is the routine's copy of A7: lowered first, then the
// long written there; popped, then raised.
M68K_HELPER_INLINE void guest_push32(const BlockClock& clk, uint32_t& a7, uint32_t value) {
    a7 -= 4;
    guest_write32(clk, a7, value);
}
M68K_HELPER_INLINE uint32_t guest_pop32(const BlockClock& clk, uint32_t& a7) {
    const uint32_t v = guest_read32(clk, a7);
    a7 += 4;
    return v;
}
