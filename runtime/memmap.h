// The 68000's 24-bit address space as two tables of host pointers, one per
// 64 KB page. Behind a non-null entry lies plain memory in guest
// (big-endian) byte order; a null entry sends the access out of line to the
// bus (runtime/bus.h). Recompiled code reads the entries itself at every
// access, because bank switches and latches change them while the game runs.
//
// While the verifier logs a block (access_logging), the saved tables are the
// real map and the live ones stay empty; every change made here then goes to
// the saved tables.
#pragma once

#include <cstdint>

extern uint8_t* read_pages[256];
extern uint8_t* write_pages[256];
extern uint8_t* saved_read_pages[256];
extern uint8_t* saved_write_pages[256];

struct MapperConfig {
    const uint8_t* prom;       // program ROM region, guest byte order
    uint64_t prom_size;        // bytes
    const uint8_t* sysrom;     // 128 KB system ROM, guest byte order
    uint32_t has_backup_ram;
};

extern uint8_t work_ram[0x10000];
extern uint8_t backup_ram[0x10000];
extern uint8_t vector_page[0x10000];

void memmap_init(const MapperConfig& config);
void memmap_reset();
void memmap_map_bank_window();
void bank_switch_write(uint32_t address, uint16_t data);
void memmap_select_vectors(int on);
void memmap_lock_backup_ram(int lock);
// Side-effect-free word read through the real map (saved tables while
// logging); unmapped addresses read 0xFFFF.
uint16_t memmap_peek16(uint32_t address);
