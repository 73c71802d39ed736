// The interpreter's ten memory callbacks.
//
// Every access the interpreter makes goes through the same page tables and
// out-of-line paths as recompiled code, so both see one machine. A long is
// two word accesses, high word first, exactly as recompiled code performs
// it, so that a verified block's native log and its replay line up access
// by access. During a replay data accesses go to the verifier (they reach
// neither memory nor devices) and instruction fetches read the map without
// side effects; the disassembler always reads the live machine.
#include "m68k/m68k.h"
#include "runtime/bus.h"
#include "runtime/memmap.h"
#include "verify/verify.h"

namespace {

inline unsigned int read16_normal(unsigned int address) {
    const uint32_t a = address & 0xFFFFFE;
    const uint8_t* p = read_pages[a >> 16];
    if (p) {
        const uint32_t o = a & 0xFFFF;
        return (static_cast<unsigned int>(p[o]) << 8) | p[o + 1];
    }
    return mem_read16(a);
}

}  // namespace

extern "C" {

unsigned int m68k_read_memory_8(unsigned int address) {
    if (replay_active) return replay_read(address, 1);
    const uint32_t a = address & 0xFFFFFF;
    const uint8_t* p = read_pages[a >> 16];
    return p ? p[a & 0xFFFF] : mem_read8(a);
}

unsigned int m68k_read_memory_16(unsigned int address) {
    if (replay_active) return replay_read(address, 2);
    return read16_normal(address);
}

unsigned int m68k_read_memory_32(unsigned int address) {
    if (replay_active) {
        const uint32_t hi = replay_read(address, 2);
        return (hi << 16) | replay_read(address + 2, 2);
    }
    return mem_read32(address);
}

void m68k_write_memory_8(unsigned int address, unsigned int value) {
    if (replay_active) {
        replay_write(address, 1, value & 0xFF);
        return;
    }
    const uint32_t a = address & 0xFFFFFF;
    uint8_t* p = write_pages[a >> 16];
    if (p)
        p[a & 0xFFFF] = static_cast<uint8_t>(value);
    else
        mem_write8(a, value & 0xFF);
}

void m68k_write_memory_16(unsigned int address, unsigned int value) {
    if (replay_active) {
        replay_write(address, 2, value & 0xFFFF);
        return;
    }
    const uint32_t a = address & 0xFFFFFE;
    uint8_t* p = write_pages[a >> 16];
    if (p) {
        const uint32_t o = a & 0xFFFF;
        p[o] = static_cast<uint8_t>(value >> 8);
        p[o + 1] = static_cast<uint8_t>(value);
    } else {
        mem_write16(a, value & 0xFFFF);
    }
}

void m68k_write_memory_32(unsigned int address, unsigned int value) {
    if (replay_active) {
        replay_write(address, 2, value >> 16);
        replay_write(address + 2, 2, value & 0xFFFF);
        return;
    }
    mem_write32(address, value);
}

unsigned int m68k_read_immediate_16(unsigned int address) {
    if (replay_active) return memmap_peek16(address);
    return read16_normal(address);
}

unsigned int m68k_read_immediate_32(unsigned int address) {
    const unsigned int hi = m68k_read_immediate_16(address);
    return (hi << 16) | m68k_read_immediate_16(address + 2);
}

unsigned int m68k_read_disassembler_16(unsigned int address) { return read16_normal(address); }

unsigned int m68k_read_disassembler_32(unsigned int address) { return mem_read32(address); }

}  // extern "C"
