// Loading the ROM files: whole files, the program ROM region assembled from
// pieces, the sprite ROM region interleaved from file pairs.
//
// Every buffer returned belongs to the caller (release with free); a null
// result leaves nothing allocated.
//
// Only regular files are read: a directory, a device or a FIFO in place of
// a ROM file is refused with "error: %s is not a regular file\n" (the path)
// without blocking. Sizes come from the file system before anything is
// read: a program ROM piece reads only its own bytes, a sprite ROM pair
// that would not fit its region is refused unread, and rom_load_head
// reads no more of a file than its user needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/types.h"

uint8_t* rom_load_file(const char* dir, const char* name, size_t* out_size);
// The first `limit` bytes of the file (all of a shorter one); *out_size is
// the number of bytes loaded.
uint8_t* rom_load_head(const char* dir, const char* name, size_t limit, size_t* out_size);
uint8_t* rom_load_region(const char* dir, const GameDesc* game);
uint8_t* rom_load_interleaved(const char* dir, const GameDesc* game);
void swap_bytes16(uint8_t* buffer, size_t length);
