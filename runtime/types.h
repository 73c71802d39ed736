// Records shared across the board: the game description handed over by
// main, the entry table rows of recompiled code, one frame's inputs and the
// unit of the sound path.
#pragma once

#include <cstdint>

struct PromLoad {
    const char* file;        // null ends the list
    uint32_t file_offset;    // first byte of the piece in the file
    uint32_t dest_offset;    // where the piece lands in the region
    uint32_t length;         // bytes
    uint32_t byte_swap;      // non-zero: swap the bytes of every word after copying
};

// Two files interleaved byte by byte: first at even offsets, second at odd.
struct CromPair {
    const char* first;       // null ends the list
    const char* second;
};

// The one game a build runs. Constant data from the generated part.
struct GameDesc {
    const char* set_name;
    const char* title;
    uint32_t prom_size;
    PromLoad prom_loads[8];
    uint32_t crom_size;
    CromPair crom_pairs[8];
    const char* srom_file;
    const char* mrom_file;
    const char* vrom_files[8];   // null ends the list
    uint32_t fix_bank_type;      // 0 none, 1 or 2
};

using RoutineFn = void (*)();

struct EntryPoint {
    uint64_t guest_pc;   // even 24-bit guest address
    RoutineFn routine;   // the routine whose entry switch accepts guest_pc
};

// What an entry table's routines were translated from: CRC-32 of the
// program ROM region (prom_size bytes, guest byte order) and of the system
// ROM's 128 KB (after the driver's byte swap). Routines hold the code they
// were made from as constants, so a region's rows are only filed while its
// loaded bytes have the same checksum.
struct EntrySource {
    uint32_t prom_crc32;
    uint32_t sysrom_crc32;
};

// One frame of inputs. p1/p2 bits 0-7: up, down, left, right, A, B, C, D.
// Every other byte is non-zero while pressed.
struct InputState {
    uint8_t p1;
    uint8_t p2;
    uint8_t start1;
    uint8_t start2;
    uint8_t select1;
    uint8_t select2;
    uint8_t coin1;
    uint8_t coin2;
    uint8_t service;
    uint8_t test;
};
static_assert(sizeof(InputState) == 10);

struct StereoFrame {
    int16_t left;
    int16_t right;
};
static_assert(sizeof(StereoFrame) == 4);

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 224;
