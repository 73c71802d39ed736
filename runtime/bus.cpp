// The out-of-line half of every guest access and the device dispatch.
//
// An access lands here only when its page has no host pointer: device
// space, ROM writes, the locked backup RAM, or any page while the verifier
// logs a block (then the live tables are empty and the saved ones hold the
// real map). Devices are found by range in a fixed order; the I/O ports
// are byte-wide, so a word there is two byte accesses, even address first.
// Video registers and palette are word-wide: a byte access reaches them as
// a word at the even address.
//
// The interpreter's ten memory callbacks live here too: every access it
// makes goes through the same page tables and out-of-line paths as
// recompiled code, so both see one machine. A long is two word accesses,
// high word first, exactly as recompiled code performs it, so that a
// verified block's native log and its replay line up access by access.
// During a replay data accesses go to the verifier (they reach neither
// memory nor devices) and instruction fetches read the map without side
// effects; the disassembler always reads the live machine. Keeping them in
// this object also keeps them in every link that has the bus, whatever
// order the static libraries are scanned in.
#include "runtime/bus.h"

#include "m68k/m68k.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "verify/verify.h"
#include "video/palette.h"
#include "video/video_regs.h"

namespace {

inline bool in_video(uint32_t a) { return (a & 0xFE0000) == 0x3C0000; }
inline bool in_palette(uint32_t a) { return a >= 0x400000 && a <= 0x7FFFFF; }
inline bool in_io(uint32_t a) { return a >= 0x300000 && a <= 0x3FFFFF; }
inline bool in_bank_window(uint32_t a) { return a >= 0x200000 && a <= 0x2FFFFF; }

inline uint32_t page_word(const uint8_t* p, uint32_t a) {
    const uint32_t o = a & 0xFFFF;
    return (static_cast<uint32_t>(p[o]) << 8) | p[o + 1];
}

inline void page_store_word(uint8_t* p, uint32_t a, uint32_t w) {
    const uint32_t o = a & 0xFFFF;
    p[o] = static_cast<uint8_t>(w >> 8);
    p[o + 1] = static_cast<uint8_t>(w);
}



}  // namespace

uint32_t bus_read16(uint32_t address) {
    if (in_video(address)) return video_reg_read(address);
    if (in_palette(address)) return palette_read(address);
    if (in_io(address)) {
        const uint32_t hi = sysio_read(address);
        return (hi << 8) | sysio_read(address | 1);
    }
    return 0xFFFF;
}

uint32_t bus_read8(uint32_t address) {
    if (in_video(address) || in_palette(address)) {
        const uint32_t w = bus_read16(address & ~1u);
        return (address & 1) ? (w & 0xFF) : (w >> 8);
    }
    if (in_io(address)) return sysio_read(address);
    return 0xFF;
}

void bus_write16(uint32_t address, uint32_t value) {
    if (in_video(address)) {
        video_reg_write(address, static_cast<uint16_t>(value));
    } else if (in_palette(address)) {
        palette_write(address, static_cast<uint16_t>(value));
    } else if (in_io(address)) {
        sysio_write(address, static_cast<uint8_t>(value >> 8));
        sysio_write(address | 1, static_cast<uint8_t>(value));
    } else if (in_bank_window(address)) {
        bank_switch_write(address, static_cast<uint16_t>(value));
    }
}

void bus_write8(uint32_t address, uint32_t value) {
    value &= 0xFF;
    if (in_video(address)) {
        // The video chip sees only the 16-bit bus: a byte store drives the
        // byte onto both halves.
        video_reg_write(address & ~1u, static_cast<uint16_t>(value * 0x101));
    } else if (in_palette(address)) {
        const uint32_t even = address & ~1u;
        const uint32_t w = palette_read(even);
        const uint32_t merged = (address & 1) ? ((w & 0xFF00) | value) : ((value << 8) | (w & 0xFF));
        palette_write(even, static_cast<uint16_t>(merged));
    } else if (in_io(address)) {
        sysio_write(address, static_cast<uint8_t>(value));
    } else if (in_bank_window(address)) {
        bank_switch_write(address, static_cast<uint16_t>(value));
    }
}

uint32_t mem_read16(uint32_t address) {
    if (!access_logging) return bus_read16(address);
    const uint8_t* p = saved_read_pages[(address >> 16) & 0xFF];
    const uint32_t value = p ? page_word(p, address) : bus_read16(address);
    access_log_append(0, 2, address, value);
    return value;
}

uint32_t mem_read8(uint32_t address) {
    if (!access_logging) return bus_read8(address);
    const uint8_t* p = saved_read_pages[(address >> 16) & 0xFF];
    const uint32_t value = p ? p[address & 0xFFFF] : bus_read8(address);
    access_log_append(0, 1, address, value);
    return value;
}

void mem_write16(uint32_t address, uint32_t value) {
    if (access_logging) {
        access_log_append(1, 2, address, value);
        uint8_t* p = saved_write_pages[(address >> 16) & 0xFF];
        if (p) {
            page_store_word(p, address, value);
            return;
        }
    }
    bus_write16(address, value);
}

void mem_write8(uint32_t address, uint32_t value) {
    if (access_logging) {
        access_log_append(1, 1, address, value);
        uint8_t* p = saved_write_pages[(address >> 16) & 0xFF];
        if (p) {
            p[address & 0xFFFF] = static_cast<uint8_t>(value);
            return;
        }
    }
    bus_write8(address, value);
}

uint32_t mem_read32(uint32_t address) {
    const uint32_t hi = mem_read16_paged(address & 0xFFFFFE);
    const uint32_t lo = mem_read16_paged((address + 2) & 0xFFFFFE);
    return (hi << 16) | lo;
}

void mem_write32(uint32_t address, uint32_t value) {
    mem_write16_paged(address & 0xFFFFFE, value >> 16);
    mem_write16_paged((address + 2) & 0xFFFFFE, value & 0xFFFF);
}

// ---- interpreter callbacks ----

extern "C" {

unsigned int m68k_read_memory_8(unsigned int address) {
    if (replay_active) return replay_read(address, 1);
    const uint32_t a = address & 0xFFFFFF;
    const uint8_t* p = read_pages[a >> 16];
    return p ? p[a & 0xFFFF] : mem_read8(a);
}

unsigned int m68k_read_memory_16(unsigned int address) {
    if (replay_active) return replay_read(address, 2);
    return mem_read16_paged(address & 0xFFFFFE);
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
    mem_write16_paged(address & 0xFFFFFE, value & 0xFFFF);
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
    return mem_read16_paged(address & 0xFFFFFE);
}

unsigned int m68k_read_immediate_32(unsigned int address) {
    const unsigned int hi = m68k_read_immediate_16(address);
    return (hi << 16) | m68k_read_immediate_16(address + 2);
}

unsigned int m68k_read_disassembler_16(unsigned int address) { return mem_read16_paged(address & 0xFFFFFE); }

unsigned int m68k_read_disassembler_32(unsigned int address) { return mem_read32(address); }

}  // extern "C"
