// The guest code the translator reads: the program ROM region and the
// system ROM, as the runtime loads them, seen through the 68000's address
// space at reset with bank 0 in the program window.
//
// Only the three regions that the entry table may name hold translatable
// code: the fixed program ROM 0x000080-0x0FFFFF (its first 128 bytes are
// the vector page, which the vector select swaps at run time), the bank
// window 0x200000-0x21FFFF (bank 0's bytes; the dispatcher refuses these
// routines while another bank is shown, and nothing guards the rest of the
// window, so code above 0x21FFFF is left to the interpreter), and the system
// ROM 0xC00000-0xC1FFFF. Everything else (RAM, devices, mirrors) can change
// under the program and is never read as code.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/types.h"

enum CodeRegion { kRegionNone = -1, kRegionFixed = 0, kRegionWindow = 1, kRegionSystem = 2 };

struct GuestImage {
    std::vector<uint8_t> prom;     // program ROM region, guest byte order
    std::vector<uint8_t> sysrom;   // 128 KB system ROM, guest byte order
};

// Region of a translatable code address (even or odd), or kRegionNone.
CodeRegion code_region(uint32_t address);

// The word at an even address of a code region; false outside them.
bool image_read16(const GuestImage& image, uint32_t address, uint16_t* out);

// The long at `offset` of the program ROM's or system ROM's vector table.
uint32_t image_prom_long(const GuestImage& image, uint32_t offset);
uint32_t image_sysrom_long(const GuestImage& image, uint32_t offset);

// Loads the ROM files the runtime would load for `game`: the program ROM
// pieces from rom_dir and the system ROM file from bios_dir. 0 on success;
// -1 after an "error: " line on standard error.
int image_load(GuestImage& image, const GameDesc* game, const char* rom_dir, const char* bios_dir,
               const char* bios_file);

// The checksums the entry table records: what its routines were made from.
EntrySource image_source(const GuestImage& image);

// The image the disassembler callbacks read (the translator's comments).
extern const GuestImage* disasm_image;
