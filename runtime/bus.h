// Out-of-line guest accesses and the bus device dispatch.
//
// mem_read8/16 and mem_write8/16 are called only for pages whose live
// entry is null; with logging on they log every access for the verifier.
// Addresses are 24-bit (word addresses even); values travel zero-extended.
#pragma once

#include <cstdint>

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
