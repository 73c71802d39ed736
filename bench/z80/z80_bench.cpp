// Z80 instructions per second on a sound-driver-like loop, driven three
// ways: stepped as the sound board used to step it, one z80_step per
// instruction with every access through the four callbacks; stepped with
// the memory offered as pages; and in runs, as the sound board drives it
// now: z80_run up to the next timer event, every instruction that reaches
// a port stepped by z80_step. Before each step or run the interrupt line is
// recomputed from a timer flag. Memory is mapped like the board's: reads
// through a table of 2 KB pages (the smallest bank window) into a 128 KB
// ROM with the banked windows at their reset offsets, 2 KB of work RAM at
// F800-FFFF, writes elsewhere ignored. Ports model the sound latch and the
// chip's address and data ports, with a timer that raises the line every
// 4096 T-states until the handler acknowledges it through register 0x27.
//
// The loop walks 32 channel records through IX, keeps note pointers and an
// envelope through IY, looks notes up in a table, writes chip registers with
// OUT, polls a latch with IN, calls a subroutine and copies a block with
// LDIR, and an IM 1 timer handler runs about once per 350 instructions: the
// instruction mix of a typical driver.
//
// Time is the benchmark thread's own CPU time, best of the rounds, so that
// other work on a shared machine does not count against the core.
//
// `z80_bench --count MODE` (stepped, paged or run) runs a fixed number of
// instructions that way inside fixed_work and nothing timed, for callgrind
// to count the host instructions per Z80 instruction
// (--toggle-collect='*fixed_work*', see scripts/bench.sh).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sound/z80/z80.h"

namespace {

// Assembled from:
//         org 0
//         jp start
//         org 0x38
// timer:  push af
//         push hl
//         ld hl,(0xFB10)
//         inc hl
//         ld (0xFB10),hl
//         ld a,0x27
//         out (4),a
//         ld a,0x15
//         out (5),a
//         pop hl
//         pop af
//         ei
//         ret
// start:  ld sp,0x0000
//         ld iy,0xFB00
//         im 1
//         ei
// reset:  ld ix,0xF800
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
// copy:   ld hl,0xFC00
//         ld de,0xFC80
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
// table:  (256 bytes follow, at 0x00CC)
const uint8_t kResetJump[] = {0xc3, 0x4d, 0x00};
const uint8_t kProgram[] = {  // from 0x0038
    0xf5, 0xe5, 0x2a, 0x10, 0xfb, 0x23, 0x22, 0x10, 0xfb, 0x3e, 0x27, 0xd3, 0x04, 0x3e, 0x15, 0xd3,
    0x05, 0xe1, 0xf1, 0xfb, 0xc9, 0x31, 0x00, 0x00, 0xfd, 0x21, 0x00, 0xfb, 0xed, 0x56, 0xfb, 0xdd,
    0x21, 0x00, 0xf8, 0x06, 0x20, 0xc5, 0xdd, 0x7e, 0x00, 0x3d, 0xdd, 0x77, 0x00, 0x20, 0x25, 0xdd,
    0x7e, 0x01, 0xdd, 0x77, 0x00, 0xdd, 0x6e, 0x02, 0xdd, 0x66, 0x03, 0x7e, 0x23, 0xdd, 0x75, 0x02,
    0xdd, 0x74, 0x03, 0xe6, 0x7f, 0x87, 0x5f, 0x16, 0x00, 0x21, 0xcc, 0x00, 0x19, 0x7e, 0xd3, 0x04,
    0x23, 0x7e, 0xd3, 0x05, 0xfd, 0x7e, 0x00, 0xdd, 0x86, 0x04, 0xfd, 0x77, 0x00, 0x0f, 0x0f, 0xa9,
    0x4f, 0xcd, 0xbb, 0x00, 0x11, 0x08, 0x00, 0xdd, 0x19, 0xc1, 0x10, 0xb9, 0xdb, 0x00, 0xfe, 0x55,
    0x20, 0x03, 0xfd, 0x77, 0x02, 0x21, 0x00, 0xfc, 0x11, 0x80, 0xfc, 0x01, 0x10, 0x00, 0xed, 0xb0,
    0xc3, 0x57, 0x00, 0xfd, 0x7e, 0x01, 0xd6, 0x03, 0x30, 0x01, 0xaf, 0xfd, 0x77, 0x01, 0xcb, 0x7f,
    0xc8, 0xcb, 0x3f, 0xc9,
};
const uint16_t kProgramAt = 0x0038;
const uint16_t kChannels = 0xF800;    // 32 records of 8 bytes in work RAM
const uint32_t kTimerPeriod = 4096;  // T-states between timer flags

uint8_t rom[0x20000];
uint8_t ram[0x800];
const uint8_t* read_pages[32];  // 2 KB pages of the Z80 address space

uint8_t command = 0x55;  // sound latch as the 68000 left it
uint8_t chip_address;
uint8_t timer_flag;
uint32_t timer_due;
uint32_t port_sink;
uint32_t timer_acks;

uint8_t mem_read(void*, uint16_t a) { return read_pages[a >> 11][a & 0x7FF]; }
void mem_write(void*, uint16_t a, uint8_t v)
{
    if (a >= 0xF800) ram[a & 0x7FF] = v;  // the rest is ROM
}
uint8_t io_read(z80_state*, uint8_t port)
{
    switch (port & 0x0F) {
    case 0: return command ^= 0x01;  // alternate between a command and none
    case 4: return (uint8_t)(timer_flag ? 0x01 : 0x00);
    default: return 0;
    }
}
void io_write(z80_state*, uint8_t port, uint8_t v)
{
    switch (port & 0x0F) {
    case 4: case 6: chip_address = v; break;
    case 5: case 7:
        if (chip_address == 0x27 && (v & 0x10)) {  // acknowledge timer A
            timer_flag = 0;
            ++timer_acks;
        }
        port_sink = port_sink * 31 + (uint32_t)(chip_address << 8 | v);
        break;
    default: break;
    }
}

void load_machine(z80_state* z)
{
    uint32_t seed = 12345;
    auto rnd = [&seed] { seed = seed * 1103515245u + 12345u; return (uint8_t)(seed >> 16); };
    for (auto& b : rom) b = rnd();
    for (auto& b : ram) b = rnd();
    for (size_t i = 0; i < sizeof kResetJump; ++i) rom[i] = kResetJump[i];
    for (size_t i = 0; i < sizeof kProgram; ++i) rom[kProgramAt + i] = kProgram[i];
    for (int p = 0; p < 31; ++p) read_pages[p] = &rom[p * 0x800];  // windows at their reset banks
    read_pages[31] = ram;
    for (int i = 0; i < 32; ++i) {  // channel records: counter, rate, note pointer (ROM), step
        uint8_t* ch = &ram[(kChannels & 0x7FF) + i * 8];
        ch[0] = ch[1] = (uint8_t)(1 + i % 4);
        uint16_t notes = (uint16_t)(0x1000 + i * 64);
        ch[2] = (uint8_t)notes;
        ch[3] = (uint8_t)(notes >> 8);
        ch[4] = (uint8_t)(i * 7);
    }
    command = 0x55;
    timer_flag = 0;
    timer_due = kTimerPeriod;
    port_sink = 0;
    timer_acks = 0;
    z80_reset(z);
    z->mem_read = mem_read;
    z->mem_write = mem_write;
    z->io_read = io_read;
    z->io_write = io_write;
}

enum class Mode { stepped, paged, run };

// The owner's loop: the timer looked at and the line driven before every
// step or run, a run never past the next timer event.
uint64_t drive(z80_state* z, Mode mode, uint64_t instructions)
{
    for (int p = 0; p < 32; ++p) z->mem_pages[p] = mode == Mode::stepped ? nullptr : read_pages[p];
    uint64_t done = 0;
    while (done < instructions) {
        if ((int32_t)((uint32_t)z->tstates - timer_due) >= 0) {
            timer_flag = 1;
            timer_due += kTimerPeriod;
        }
        z->int_line = timer_flag;
        if (mode == Mode::run) {
            const uint32_t n = z80_run(z, timer_due - (uint32_t)z->tstates);
            if (n) {
                done += n;
                continue;
            }
        }
        z80_step(z);
        ++done;
    }
    return done;
}

constexpr uint64_t kCountedInstructions = 2000000;

__attribute__((noinline)) uint64_t fixed_work(z80_state* z, Mode mode, uint64_t instructions)
{
    return drive(z, mode, instructions);
}

int count_mode(const char* name)
{
    const char* const names[] = {"stepped", "paged", "run"};
    for (int m = 0; m < 3; ++m) {
        if (std::strcmp(name, names[m]) != 0) continue;
        static z80_state z;
        load_machine(&z);
        const uint64_t done = fixed_work(&z, static_cast<Mode>(m), kCountedInstructions);
        std::printf("%-8s fixed work: %llu instructions (%u interrupts) [sink %08X]\n", name,
                    static_cast<unsigned long long>(done), timer_acks, port_sink);
        return 0;
    }
    std::fprintf(stderr, "usage: z80_bench [--count stepped|paged|run] [steps [rounds]]\n");
    return 2;
}

// Time this thread has run: on a shared machine wall time would also count
// the time other processes had the core.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

// Arguments: steps per round (default 200 million), rounds (default 3); the
// best round of each way is reported.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) return count_mode(argv[2]);
    const long steps = argc > 1 ? std::atol(argv[1]) : 200000000L;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (steps <= 0 || rounds <= 0) return count_mode("");
    static z80_state z;
    const char* const how[] = {"stepped", "stepped, paged", "runs"};
    for (int m = 0; m < 3; ++m) {
        double best = 0, best_mhz = 0;
        for (int run = 0; run < rounds; ++run) {
            load_machine(&z);
            const double t0 = thread_seconds();
            const uint64_t done = drive(&z, static_cast<Mode>(m), static_cast<uint64_t>(steps));
            const double s = thread_seconds() - t0;
            const double ips = double(done) / s;
            if (ips > best) {
                best = ips;
                best_mhz = (uint32_t)z.tstates / s / 1e6;
            }
        }
        std::printf("z80 %s: %.1f million instructions/s (%.0f emulated MHz, %.1f T-states per instruction, "
                    "%u interrupts) [sink %08X]\n",
                    how[m], best / 1e6, best_mhz, best_mhz * 1e6 / best, timer_acks, port_sink);
    }
    return 0;
}
