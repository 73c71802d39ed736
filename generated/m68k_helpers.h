// The 68000 helpers that recompiled routines call: results and condition
// flags of additions, subtractions, comparisons, logic, shifts, rotates, BCD
// addition and divisions, and guest memory accesses through the page tables.
//
// Every flag rule is the interpreter's own: each helper is a thin wrapper
// over the pure ALU core (m68k/alu.h) that the interpreter's handlers use,
// storing its flags into CpuState's flag bytes. A helper adds no cycles,
// counts no instruction and raises no exception; the divide helpers report a
// zero divisor by returning false, and the routine raises vector 5 itself.
//
// Operands are unsigned 32-bit; word helpers use the low 16 bits and return
// results zero-extended. Arithmetic takes (source, destination); shifts and
// rotates take (value, count) with the count reduced modulo 64.
//
// Memory: a byte access uses address & 0xFFFFFF, a word or long access
// address & 0xFFFFFE; a long is two word accesses, high word first, each
// with its own page lookup made at the moment of the access (an access that
// goes out of line may remap pages). A null page entry sends the access to
// mem_read8/16 or mem_write8/16.
#pragma once

#include <cstdint>

#include "m68k/alu.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/memmap.h"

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

inline uint32_t alu_add16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::add<2>(f, s, d);
}
inline uint32_t alu_add32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::add<4>(f, s, d);
}
inline uint32_t alu_sub16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::sub<2>(f, s, d);
}
inline uint32_t alu_sub32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::sub<4>(f, s, d);
}
inline void alu_cmp16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    m68k_alu::cmp<2>(f, s, d);
}
inline void alu_cmp32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    m68k_alu::cmp<4>(f, s, d);
}

// ---- flags of results the routine computed itself -------------------------

inline uint32_t flags_logic8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::logic<1>(f, v);
}
inline uint32_t flags_logic16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::logic<2>(f, v);
}
inline uint32_t flags_logic32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::logic<4>(f, v);
}
inline uint32_t flags_nz16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    m68k_alu::set_nz<2>(f, v);
    return v & 0xFFFF;
}
inline uint32_t flags_nz32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    m68k_alu::set_nz<4>(f, v);
    return v;
}

// ---- shifts and rotates ----------------------------------------------------

inline uint32_t alu_asl16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::asl<2>(f, v, c);
}
inline uint32_t alu_asl32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::asl<4>(f, v, c);
}
inline uint32_t alu_asr16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::asr<2>(f, v, c);
}
inline uint32_t alu_asr32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::asr<4>(f, v, c);
}
inline uint32_t alu_lsl16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::lsl<2>(f, v, c);
}
inline uint32_t alu_lsl32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::lsl<4>(f, v, c);
}
inline uint32_t alu_lsr16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::lsr<2>(f, v, c);
}
inline uint32_t alu_lsr32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::lsr<4>(f, v, c);
}
inline uint32_t alu_rol16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::rol<2>(f, v, c);
}
inline uint32_t alu_roxl16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::roxl<2>(f, v, c);
}
inline uint32_t alu_roxr16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::roxr<2>(f, v, c);
}

// ---- BCD and division ------------------------------------------------------

inline uint32_t alu_abcd8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::abcd(f, s, d);
}
inline bool alu_divu16(uint32_t divisor, uint32_t* reg) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::divu(f, divisor, *reg);
}
inline bool alu_divs16(uint32_t divisor, uint32_t* reg) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::divs(f, divisor, *reg);
}

// ---- guest memory ----------------------------------------------------------

inline uint32_t guest_read8(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    const uint8_t* p = read_pages[a >> 16];
    return p ? p[a & 0xFFFF] : mem_read8(a);
}
inline uint32_t guest_read16(uint32_t address) { return mem_read16_paged(address & 0xFFFFFE); }
inline uint32_t guest_read32(uint32_t address) {
    uint32_t hi = guest_read16(address);
    return (hi << 16) | guest_read16(address + 2);
}
inline void guest_write8(uint32_t address, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    uint8_t* p = write_pages[a >> 16];
    if (p) p[a & 0xFFFF] = static_cast<uint8_t>(value);
    else mem_write8(a, value & 0xFF);
}
inline void guest_write16(uint32_t address, uint32_t value) {
    mem_write16_paged(address & 0xFFFFFE, value & 0xFFFF);
}
inline void guest_write32(uint32_t address, uint32_t value) {
    guest_write16(address, value >> 16);
    guest_write16(address + 2, value & 0xFFFF);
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

// ---- further helpers of the same form --------------------------------------
// The operations the table above leaves to the routine's own code: byte
// addition, subtraction and comparison, the extended and negating forms, the
// other shift and rotate sizes, BCD subtraction and negation, and the word
// multiplications (32-bit product; N and Z from it, V = C = 0). Same ALU
// core, so the same flags as the interpreter.

inline uint32_t alu_add8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::add<1>(f, s, d);
}
inline uint32_t alu_sub8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::sub<1>(f, s, d);
}
inline void alu_cmp8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    m68k_alu::cmp<1>(f, s, d);
}
inline uint32_t alu_addx8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::addx<1>(f, s, d);
}
inline uint32_t alu_addx16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::addx<2>(f, s, d);
}
inline uint32_t alu_addx32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::addx<4>(f, s, d);
}
inline uint32_t alu_subx8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::subx<1>(f, s, d);
}
inline uint32_t alu_subx16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::subx<2>(f, s, d);
}
inline uint32_t alu_subx32(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::subx<4>(f, s, d);
}
inline uint32_t alu_neg8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::neg<1>(f, v);
}
inline uint32_t alu_neg16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::neg<2>(f, v);
}
inline uint32_t alu_neg32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::neg<4>(f, v);
}
inline uint32_t alu_negx8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::negx<1>(f, v);
}
inline uint32_t alu_negx16(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::negx<2>(f, v);
}
inline uint32_t alu_negx32(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::negx<4>(f, v);
}
inline uint32_t alu_asl8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::asl<1>(f, v, c);
}
inline uint32_t alu_asr8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::asr<1>(f, v, c);
}
inline uint32_t alu_lsl8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::lsl<1>(f, v, c);
}
inline uint32_t alu_lsr8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::lsr<1>(f, v, c);
}
inline uint32_t alu_rol8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::rol<1>(f, v, c);
}
inline uint32_t alu_rol32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::rol<4>(f, v, c);
}
inline uint32_t alu_ror8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::ror<1>(f, v, c);
}
inline uint32_t alu_ror16(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::ror<2>(f, v, c);
}
inline uint32_t alu_ror32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::ror<4>(f, v, c);
}
inline uint32_t alu_roxl8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::roxl<1>(f, v, c);
}
inline uint32_t alu_roxl32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::roxl<4>(f, v, c);
}
inline uint32_t alu_roxr8(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::roxr<1>(f, v, c);
}
inline uint32_t alu_roxr32(uint32_t v, uint32_t c) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::roxr<4>(f, v, c);
}
inline uint32_t alu_sbcd8(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::sbcd(f, s, d);
}
inline uint32_t alu_nbcd8(uint32_t v) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::nbcd(f, v);
}
inline uint32_t alu_mulu16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::mulu(f, s, d);
}
inline uint32_t alu_muls16(uint32_t s, uint32_t d) {
    auto f = m68k_helpers_detail::flags();
    return m68k_alu::muls(f, s, d);
}

// The condition byte (X bit 4, N 3, Z 2, V 1, C 0) for MOVE to CCR and
// ANDI, ORI, EORI to CCR, which change only the five flag bytes.
inline uint32_t cpu_get_ccr() {
    return (cpu.flag_x << 4) | (cpu.flag_n << 3) | (cpu.flag_z << 2) | (cpu.flag_v << 1) | cpu.flag_c;
}
inline void cpu_set_ccr(uint32_t v) {
    cpu.flag_x = (v >> 4) & 1;
    cpu.flag_n = (v >> 3) & 1;
    cpu.flag_z = (v >> 2) & 1;
    cpu.flag_v = (v >> 1) & 1;
    cpu.flag_c = v & 1;
}
