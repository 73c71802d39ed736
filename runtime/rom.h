// Loading the ROM files: whole files, the program ROM region assembled from
// pieces, the sprite ROM region interleaved from file pairs.
//
// Every buffer returned belongs to the caller (release with free); a null
// result leaves nothing allocated.
//
// A path is dir + "/" + name, whole: one longer than the system allows
// (PATH_MAX, 4,095 bytes and the terminator) is refused with
// "error: path too long (N bytes, at most 4095): PATH" rather than cut.
//
// The cartridge files of no fixed size are read only as far as the board
// can address them, so that a huge file costs neither memory nor time and
// every size handed on describes what was kept: the V ROMs up to the
// YM2610's 16 MB sample space (counted over the files end to end, in list
// order), the M ROM up to the 256 KB the Z80's banks reach (bank offsets
// keep 18 bits), the S ROM up to the fix layer's tile space (4,096 tiles
// of 32 bytes, four times that when the game banks its fix tiles).
//
// Only regular files are read: a directory, a device or a FIFO in place of
// a ROM file is refused with "error: %s is not a regular file\n" (the path)
// without blocking. Sizes come from the file system before anything is
// read: a program ROM piece reads only its own bytes, a sprite ROM pair
// that would not fit its region is refused unread, and rom_load_head
// reads no more of a file than its user needs. A file that cannot be read
// as far as its size promised says why on a line of its own: "error:
// cannot read PATH: " and the system's reason, or "the file ended at byte
// N of M" (a file cut short while it was read, a sysfs file that reports a
// page and holds a line).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/types.h"

constexpr size_t kSampleSpaceBytes = 0x1000000;     // 24-bit sample addresses
constexpr size_t kSoundRomSpaceBytes = 0x40000;     // bank offsets keep 18 bits
constexpr size_t kFixSpaceBytes = 0x20000;          // 12-bit tile numbers
constexpr size_t kFixBankedSpaceBytes = 0x80000;    // and two bank bits

// The system ROM directory's files beside the system ROM itself.
constexpr const char* kSfixFile = "sfix.sfix";
constexpr const char* kSm1File = "sm1.sm1";
constexpr const char* kZoomFile = "000-lo.lo";

uint8_t* rom_load_file(const char* dir, const char* name, size_t* out_size);
// The first `limit` bytes of the file (all of a shorter one); *out_size is
// the number of bytes loaded.
uint8_t* rom_load_head(const char* dir, const char* name, size_t limit, size_t* out_size);
// The bytes of the S ROM the fix layer can show for this bank scheme.
size_t rom_fix_space(uint32_t fix_bank_type);
// The game's V ROMs in list order (at most 8), each read no further than
// what is left of the sample space after the ones before it: images and
// byte sizes into the arrays, the count returned. -1 after the first file
// that fails (its loader's line, if any), with nothing left allocated.
int rom_load_samples(const char* dir, const GameDesc* game, uint8_t* images[8], size_t sizes[8]);
uint8_t* rom_load_region(const char* dir, const GameDesc* game);
uint8_t* rom_load_interleaved(const char* dir, const GameDesc* game);
void swap_bytes16(uint8_t* buffer, size_t length);
