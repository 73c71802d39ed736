// The sound board as the Z80 sees it: memory map, banked windows, ports,
// and the command/reply latches with the NMI handshake.
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/exec.h"
#include "sound/audio.h"
#include "sound/sound_board.h"

z80_state sound_z80;

const uint8_t* m_rom;
uint64_t m_rom_size;
const uint8_t* sm1_rom;
int sound_bios = 1;

uint8_t sound_ram[2048];
uint32_t sound_banks[4] = {0xF000, 0xE000, 0xC000, 0x8000};
const uint32_t sound_bank_sizes[4] = {0x800, 0x1000, 0x2000, 0x4000};

uint8_t sound_command;
uint8_t sound_reply;
int command_pending;
int nmi_enable;
int nmi_line;

int audio_trace;
int audio_trace_count;

namespace {

constexpr uint64_t kSm1Size = 0x20000;
constexpr int64_t kCyclesPerFrame = 202752;

// Where an offset into the current ROM lands in its image: taken modulo
// the size, or -1 for an empty or missing image.
inline int64_t rom_at(uint32_t offset) {
    const uint8_t* rom = sound_bios ? sm1_rom : m_rom;
    const uint64_t size = sound_bios ? kSm1Size : m_rom_size;
    if (!rom || size == 0) return -1;
    return static_cast<int64_t>((size & (size - 1)) == 0 ? offset & (size - 1) : offset % size);
}

// A byte of the current ROM. An empty or missing image reads as an
// unconnected bus.
inline uint8_t rom_byte(uint32_t offset) {
    const int64_t at = rom_at(offset);
    return at < 0 ? 0xFF : (sound_bios ? sm1_rom : m_rom)[at];
}

// The ROM bytes from an offset on as a host page, when the 2 KB from there
// lie in the image without wrapping; otherwise null (the core then reads
// them through z80_mem_read).
const uint8_t* rom_page(uint32_t offset) {
    const int64_t at = rom_at(offset);
    const uint64_t size = sound_bios ? kSm1Size : m_rom_size;
    return at >= 0 && static_cast<uint64_t>(at) + 0x800 <= size ? (sound_bios ? sm1_rom : m_rom) + at : nullptr;
}

// Keeps a bank offset inside a power-of-two ROM up to 256 KB; larger or
// odd sizes keep 18 bits and the modulo in rom_at does the rest.
inline uint32_t bank_mask() {
    const uint64_t size = sound_bios ? kSm1Size : m_rom_size;
    return size ? static_cast<uint32_t>((size - 1) & 0x3FFFF) : 0;
}

// The ROM offset that an address in the banked windows (8000-F7FF) shows.
inline uint32_t window_offset(uint32_t address) {
    // Window index in sound_banks order: F000, E000, C000, 8000.
    const int w = address >= 0xF000 ? 0 : address >= 0xE000 ? 1 : address >= 0xC000 ? 2 : 3;
    return (address & (sound_bank_sizes[w] - 1)) + (sound_banks[w] & bank_mask());
}

void raise_nmi_on_rise() {
    if (!nmi_line) z80_raise_nmi(&sound_z80);
    nmi_line = 1;
}

}  // namespace

uint8_t z80_mem_read(void*, uint16_t address) {
    if (address < 0x8000) return rom_byte(address);
    if (address >= 0xF800) return sound_ram[address & 0x7FF];
    return rom_byte(window_offset(address));
}

void z80_mem_write(void*, uint16_t address, uint8_t value) {
    if (address >= 0xF800) sound_ram[address & 0x7FF] = value;
}

uint8_t z80_port_read(z80_state* z80, uint8_t port) {
    switch (port & 0x0F) {
    case 0:
        command_pending = 0;
        sound_nmi_update();
        return sound_command;
    case 4:
    case 5:
    case 6:
    case 7:
        return ym_port_read(port & 0x0F);
    case 8:
    case 9:
    case 10:
    case 11: {
        // The board takes the bank from the high byte of the port address,
        // which the core does not pass: IN A,(n) (opcode DB, two bytes before
        // pc by now) puts A there, the (C) forms put B.
        const uint8_t opcode = z80_mem_read(nullptr, static_cast<uint16_t>(z80->pc - 2));
        const uint8_t bank = opcode == 0xDB ? z80->a : z80->b;
        const int w = port & 3;
        sound_banks[w] = static_cast<uint32_t>(bank) * sound_bank_sizes[w];
        sound_pages_update();
        return 0;
    }
    default:
        return 0;
    }
}

void z80_port_write(z80_state*, uint8_t port, uint8_t value) {
    switch (port & 0x0F) {
    case 0:
        sound_command = 0;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        ym_port_write(port & 0x0F, value);
        break;
    case 8:
        nmi_enable = (port & 0x10) ? 0 : 1;
        sound_nmi_update();
        break;
    case 12:
        sound_reply = value;
        break;
    default:
        break;
    }
}

void sound_pages_update() {
    for (uint32_t p = 0; p < 32; ++p) {
        const uint32_t address = p << Z80_PAGE_SHIFT;
        sound_z80.mem_pages[p] = address < 0x8000    ? rom_page(address)
                                 : address >= 0xF800 ? sound_ram
                                                     : rom_page(window_offset(address));
    }
}

void sound_nmi_update() {
    if (nmi_enable && command_pending) {
        raise_nmi_on_rise();
    } else {
        nmi_line = 0;
    }
}

void sound_board_reset() {
    std::memset(sound_ram, 0, sizeof sound_ram);
    sound_banks[0] = 0xF000;
    sound_banks[1] = 0xE000;
    sound_banks[2] = 0xC000;
    sound_banks[3] = 0x8000;
    nmi_enable = 0;
    command_pending = 0;
    nmi_line = 0;
    sound_pages_update();
}

void sound_command_write(uint8_t value) {
    audio_catch_up();  // the Z80 first lives up to now with the old latch
    command_pending = 1;
    sound_command = value;
    if (nmi_enable) {
        raise_nmi_on_rise();
    } else {
        nmi_line = 0;
    }
    if (audio_trace) {
        if (audio_trace_count < 400) {
            std::fprintf(stderr, "[audio] cmd %02X frame %lld bios=%d\n", value,
                         static_cast<long long>(cpu_now() / kCyclesPerFrame), sound_bios);
        }
        if (audio_trace_count < INT_MAX) ++audio_trace_count;
    }
}

uint8_t sound_reply_read() {
    audio_catch_up();
    return sound_reply;
}
