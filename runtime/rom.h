// Loading the ROM files: whole files, the program ROM region assembled from
// pieces, the sprite ROM region interleaved from file pairs.
//
// Every buffer returned belongs to the caller (release with free); a null
// result leaves nothing allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/types.h"

uint8_t* rom_load_file(const char* dir, const char* name, size_t* out_size);
uint8_t* rom_load_region(const char* dir, const GameDesc* game);
uint8_t* rom_load_interleaved(const char* dir, const GameDesc* game);
void swap_bytes16(uint8_t* buffer, size_t length);
