// A small guest program for the system ROM, run from the reset vector: it
// counts its boots in work RAM, kicks the watchdog, reads the inputs,
// switches the vector select, the program-ROM bank and the backup-RAM
// lock, stores what it saw in work RAM, then loops forever counting and
// kicking the watchdog until the byte at $10FF02 becomes non-zero.
//
// Shared by the in-process dispatcher tests and the run of the built
// program on a synthetic ROM set.
#pragma once

#include <cstdint>
#include <vector>

namespace guest {

constexpr uint32_t kStackTop = 0x10F300;
constexpr uint32_t kEntry = 0xC00400;

// Results in work RAM (offsets from $100000).
constexpr uint32_t kP1 = 0x00;           // byte read at $300000
constexpr uint32_t kP2 = 0x01;           // byte read at $340000
constexpr uint32_t kStatusB = 0x02;      // byte read at $380000
constexpr uint32_t kStatusA = 0x03;      // byte read at $320001, AND $3F
constexpr uint32_t kPromLong0 = 0x04;    // long at 0 with the vector select off
constexpr uint32_t kVectorLong0 = 0x08;  // long at 0 with it on again
constexpr uint32_t kBank1Long = 0x0C;    // long at $200000 in bank 1
constexpr uint32_t kBank0Long = 0x10;    // long at $200000 in bank 0
constexpr uint32_t kBackupWord = 0x14;   // word at $D00000 after a locked write
constexpr uint32_t kLoopCount = 0x18;    // long, +1 per turn of the main loop
constexpr uint32_t kBoots = 0xFF00;      // byte, +1 per reset
constexpr uint32_t kDone = 0xFF01;       // byte, $5A once the checks ran
constexpr uint32_t kStopKicking = 0xFF02;

// Markers the synthetic program ROM holds, in guest byte order.
constexpr uint32_t kPromMarker = 0x50524F4D;        // region offset 0
constexpr uint32_t kBank0Marker = 0x42414E30;       // region offset $100000
constexpr uint32_t kBank1Marker = 0x42414E31;       // region offset $200000

// Assembled for the 68000 at $C00400.
constexpr uint16_t kCode[] = {
    0x5239, 0x0010, 0xFF00,          // C00400  ADDQ.B  #1,$10FF00
    0x6100, 0x0098,                  // C00406  BSR.W   kick
    0x41F9, 0x0010, 0x0000,          // C0040A  LEA     $100000,A0
    0x10B9, 0x0030, 0x0000,          // C00410  MOVE.B  $300000,(A0)
    0x1179, 0x0034, 0x0000, 0x0001,  // C00416  MOVE.B  $340000,1(A0)
    0x1179, 0x0038, 0x0000, 0x0002,  // C0041E  MOVE.B  $380000,2(A0)
    0x1039, 0x0032, 0x0001,          // C00426  MOVE.B  $320001,D0
    0x0200, 0x003F,                  // C0042C  ANDI.B  #$3F,D0
    0x1140, 0x0003,                  // C00430  MOVE.B  D0,3(A0)
    0x13C0, 0x003A, 0x0013,          // C00434  MOVE.B  D0,$3A0013    vectors off
    0x2178, 0x0000, 0x0004,          // C0043A  MOVE.L  $0.W,4(A0)
    0x13C0, 0x003A, 0x0003,          // C00440  MOVE.B  D0,$3A0003    vectors on
    0x2178, 0x0000, 0x0008,          // C00446  MOVE.L  $0.W,8(A0)
    0x13FC, 0x0001, 0x002F, 0xFFF1,  // C0044C  MOVE.B  #1,$2FFFF1    bank 1
    0x2179, 0x0020, 0x0000, 0x000C,  // C00454  MOVE.L  $200000,12(A0)
    0x13FC, 0x0000, 0x002F, 0xFFF1,  // C0045C  MOVE.B  #0,$2FFFF1    bank 0
    0x2179, 0x0020, 0x0000, 0x0010,  // C00464  MOVE.L  $200000,16(A0)
    0x13C0, 0x003A, 0x001D,          // C0046C  MOVE.B  D0,$3A001D    backup RAM writable
    0x33FC, 0x1234, 0x00D0, 0x0000,  // C00472  MOVE.W  #$1234,$D00000
    0x13C0, 0x003A, 0x000D,          // C0047A  MOVE.B  D0,$3A000D    locked
    0x33FC, 0x5678, 0x00D0, 0x0000,  // C00480  MOVE.W  #$5678,$D00000
    0x3179, 0x00D0, 0x0000, 0x0014,  // C00488  MOVE.W  $D00000,20(A0)
    0x13FC, 0x005A, 0x0010, 0xFF01,  // C00490  MOVE.B  #$5A,$10FF01
    0x52A8, 0x0018,                  // C00498  loop: ADDQ.L #1,24(A0)
    0x6102,                          // C0049C  BSR.S   kick
    0x60F8,                          // C0049E  BRA.S   loop
    0x4A39, 0x0010, 0xFF02,          // C004A0  kick: TST.B $10FF02
    0x6606,                          // C004A6  BNE.S   done
    0x13C0, 0x0030, 0x0001,          // C004A8  MOVE.B  D0,$300001    watchdog
    0x4E75,                          // C004AE  done: RTS
};

inline void put32(std::vector<uint8_t>& v, uint32_t at, uint32_t l) {
    v[at] = static_cast<uint8_t>(l >> 24);
    v[at + 1] = static_cast<uint8_t>(l >> 16);
    v[at + 2] = static_cast<uint8_t>(l >> 8);
    v[at + 3] = static_cast<uint8_t>(l);
}

// The 128 KB system ROM in guest (big-endian) byte order.
inline std::vector<uint8_t> make_sysrom() {
    std::vector<uint8_t> rom(0x20000, 0xFF);
    put32(rom, 0, kStackTop);
    put32(rom, 4, kEntry);
    uint32_t at = kEntry & 0xFFFF;
    for (uint16_t w : kCode) {
        rom[at++] = static_cast<uint8_t>(w >> 8);
        rom[at++] = static_cast<uint8_t>(w);
    }
    return rom;
}

// A 3 MB program ROM region in guest byte order.
inline std::vector<uint8_t> make_prom() {
    std::vector<uint8_t> rom(0x300000, 0);
    put32(rom, 0, kPromMarker);
    put32(rom, 0x100000, kBank0Marker);
    put32(rom, 0x200000, kBank1Marker);
    return rom;
}

}  // namespace guest
