// Z80 instructions per second on a sound-driver-like loop, stepped the way
// the sound board steps it: one z80_step per instruction, the interrupt line
// set before each, every access through the four callbacks into a flat
// 64 KB array. The loop walks 32 channel records through IX, keeps note
// pointers and an envelope through IY, looks notes up in a table, writes
// chip registers with OUT, polls a latch with IN, calls a subroutine and
// copies a block with LDIR: the instruction mix of a typical driver.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sound/z80.h"

namespace {

// Assembled from:
//         org 0
// start:  ld sp,0xF800
//         ld iy,0xF400
//         im 1
// reset:  ld ix,0xF000
//         ld b,32
// chan:   push bc
//         ld a,(ix+0)
//         dec a
//         ld (ix+0),a
//         jr nz,nonote
//         ld a,(ix+1)
//         ld (ix+0),a
//         ld l,(ix+2)
//         ld h,(ix+3)
//         ld a,(hl)
//         inc hl
//         ld (ix+2),l
//         ld (ix+3),h
//         and 0x7F
//         add a,a
//         ld e,a
//         ld d,0
//         ld hl,table
//         add hl,de
//         ld a,(hl)
//         out (4),a
//         inc hl
//         ld a,(hl)
//         out (5),a
// nonote: ld a,(iy+0)
//         add a,(ix+4)
//         ld (iy+0),a
//         rrca
//         rrca
//         xor c
//         ld c,a
//         call envelope
//         ld de,8
//         add ix,de
//         pop bc
//         djnz chan
//         in a,(0)
//         cp 0x55
//         jr nz,copy
//         ld (iy+2),a
// copy:   ld hl,0xF200
//         ld de,0xF280
//         ld bc,16
//         ldir
//         jp reset
// envelope:
//         ld a,(iy+1)
//         sub 3
//         jr nc,env1
//         xor a
// env1:   ld (iy+1),a
//         bit 7,a
//         ret z
//         srl a
//         ret
// table:  (256 bytes follow)
const uint8_t kProgram[] = {
    0x31, 0x00, 0xf8, 0xfd, 0x21, 0x00, 0xf4, 0xed, 0x56, 0xdd, 0x21, 0x00, 0xf0, 0x06, 0x20, 0xc5,
    0xdd, 0x7e, 0x00, 0x3d, 0xdd, 0x77, 0x00, 0x20, 0x25, 0xdd, 0x7e, 0x01, 0xdd, 0x77, 0x00, 0xdd,
    0x6e, 0x02, 0xdd, 0x66, 0x03, 0x7e, 0x23, 0xdd, 0x75, 0x02, 0xdd, 0x74, 0x03, 0xe6, 0x7f, 0x87,
    0x5f, 0x16, 0x00, 0x21, 0x7e, 0x00, 0x19, 0x7e, 0xd3, 0x04, 0x23, 0x7e, 0xd3, 0x05, 0xfd, 0x7e,
    0x00, 0xdd, 0x86, 0x04, 0xfd, 0x77, 0x00, 0x0f, 0x0f, 0xa9, 0x4f, 0xcd, 0x6d, 0x00, 0x11, 0x08,
    0x00, 0xdd, 0x19, 0xc1, 0x10, 0xb9, 0xdb, 0x00, 0xfe, 0x55, 0x20, 0x03, 0xfd, 0x77, 0x02, 0x21,
    0x00, 0xf2, 0x11, 0x80, 0xf2, 0x01, 0x10, 0x00, 0xed, 0xb0, 0xc3, 0x09, 0x00, 0xfd, 0x7e, 0x01,
    0xd6, 0x03, 0x30, 0x01, 0xaf, 0xfd, 0x77, 0x01, 0xcb, 0x7f, 0xc8, 0xcb, 0x3f, 0xc9,
};
const uint16_t kTable = 0x007E;

uint8_t mem[65536];
uint32_t port_sink;
uint8_t latch;

uint8_t mem_read(void*, uint16_t a) { return mem[a]; }
void mem_write(void*, uint16_t a, uint8_t v) { mem[a] = v; }
uint8_t io_read(z80_state*, uint8_t port) { return (uint8_t)(latch++ ^ port); }
void io_write(z80_state*, uint8_t port, uint8_t v) { port_sink = port_sink * 31 + (uint32_t)(port << 8 | v); }

void load_machine(z80_state* z)
{
    uint32_t seed = 12345;
    auto rnd = [&seed] { seed = seed * 1103515245u + 12345u; return (uint8_t)(seed >> 16); };
    for (auto& b : mem) b = rnd();
    for (size_t i = 0; i < sizeof kProgram; ++i) mem[i] = kProgram[i];
    for (int i = 0; i < 32; ++i) {  // channel records: counter, rate, note pointer, step
        uint8_t* ch = &mem[0xF000 + i * 8];
        ch[0] = ch[1] = (uint8_t)(1 + i % 4);
        uint16_t notes = (uint16_t)(0x1000 + i * 64);
        ch[2] = (uint8_t)notes;
        ch[3] = (uint8_t)(notes >> 8);
        ch[4] = (uint8_t)(i * 7);
    }
    (void)kTable;
    z80_reset(z);
    z->mem_read = mem_read;
    z->mem_write = mem_write;
    z->io_read = io_read;
    z->io_write = io_write;
}

}  // namespace

int main(int argc, char** argv)
{
    const long steps = argc > 1 ? std::atol(argv[1]) : 200000000L;
    static z80_state z;
    double best = 0, best_mhz = 0;
    for (int run = 0; run < 3; ++run) {
        load_machine(&z);
        auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < steps; ++i) {
            z.int_line = 0;  // the owner re-drives the line before every instruction
            z80_step(&z);
        }
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        double ips = steps / s;
        if (ips > best) {
            best = ips;
            best_mhz = (uint32_t)z.tstates / s / 1e6;
        }
    }
    std::printf("z80: %.1f million instructions/s (%.0f emulated MHz, %.1f T-states per instruction) [sink %08X]\n",
                best / 1e6, best_mhz, best_mhz * 1e6 / best, port_sink);
    return 0;
}
