// Out-of-line guest accesses and the bus device dispatch.
//
// mem_read8/16 and mem_write8/16 are called only for pages whose live
// entry is null; with logging on they log every access for the verifier.
// Addresses are 24-bit (word addresses even); values travel zero-extended.
#pragma once

#include <cstdint>

#include "runtime/memmap.h"

uint32_t mem_read8(uint32_t address);
uint32_t mem_read16(uint32_t address);
void mem_write8(uint32_t address, uint32_t value);
void mem_write16(uint32_t address, uint32_t value);

// Two word accesses, high word first, each with its own page lookup.
uint32_t mem_read32(uint32_t address);
void mem_write32(uint32_t address, uint32_t value);

uint32_t bus_read8(uint32_t address);
uint32_t bus_read16(uint32_t address);
void bus_write8(uint32_t address, uint32_t value);
void bus_write16(uint32_t address, uint32_t value);

// A word through the page tables, out of line where the page has no
// memory: how the runtime itself reaches guest memory. `address` is even.
inline uint32_t mem_read16_paged(uint32_t address) {
    const uint8_t* page = read_pages[address >> 16];
    if (!page) return mem_read16(address);
    const uint32_t offset = address & 0xFFFF;
    return (static_cast<uint32_t>(page[offset]) << 8) | page[offset + 1];
}

inline void mem_write16_paged(uint32_t address, uint32_t value) {
    uint8_t* page = write_pages[address >> 16];
    if (!page) {
        mem_write16(address, value);
        return;
    }
    const uint32_t offset = address & 0xFFFF;
    page[offset] = static_cast<uint8_t>(value >> 8);
    page[offset + 1] = static_cast<uint8_t>(value);
}
