// The 68000's page tables and the three switches that rewrite them: the
// program-ROM bank shown in the 0x200000 window, the vector select at page
// 0 and the backup-RAM write lock.
//
// The switches keep no state of their own besides prom_bank: page 0's read
// entry and the backup-RAM write entries are the state. While the verifier
// logs a block, the saved tables hold the real map, so every switch writes
// there and the block's live tables stay empty.
#include "runtime/memmap.h"

#include <cstring>

#include "runtime/cpu_state.h"
#include "verify/verify.h"

uint8_t* read_pages[256];
uint8_t* write_pages[256];
uint8_t* saved_read_pages[256];
uint8_t* saved_write_pages[256];

uint8_t work_ram[0x10000];
uint8_t backup_ram[0x10000];
uint8_t vector_page[0x10000];

namespace {

MapperConfig config;

constexpr uint64_t kMegabyte = 0x100000;

uint8_t** active_read_table() { return access_logging ? saved_read_pages : read_pages; }
uint8_t** active_write_table() { return access_logging ? saved_write_pages : write_pages; }

// The ROM is never written through these pointers: write entries never
// point into it.
uint8_t* prom_at(uint64_t offset) { return const_cast<uint8_t*>(config.prom) + offset; }

uint64_t low_rom_span() { return config.prom_size < kMegabyte ? config.prom_size : kMegabyte; }

void set_backup_write_entries(uint8_t** table, bool writable) {
    for (int i = 0xD0; i <= 0xDF; ++i) table[i] = writable ? backup_ram : nullptr;
}

}  // namespace

void memmap_init(const MapperConfig& cfg) {
    config = cfg;
    for (int i = 0; i < 256; ++i) {
        read_pages[i] = nullptr;
        write_pages[i] = nullptr;
    }
    const uint64_t span = low_rom_span();
    for (uint64_t i = 0; i < 0x10; ++i) read_pages[i] = prom_at((i * 0x10000) % span);
    for (int i = 0x10; i <= 0x1F; ++i) {
        read_pages[i] = work_ram;
        write_pages[i] = work_ram;
    }
    for (int i = 0xC0; i <= 0xCF; ++i) read_pages[i] = const_cast<uint8_t*>(config.sysrom) + (i & 1) * 0x10000;
    if (config.has_backup_ram)
        for (int i = 0xD0; i <= 0xDF; ++i) read_pages[i] = backup_ram;

    // The system ROM answers the first 32 exception vectors while the vector
    // select is on; the rest of page 0 still shows the cartridge.
    const uint64_t first = config.prom_size < 0x10000 ? config.prom_size : 0x10000;
    std::memcpy(vector_page, config.prom, first);
    std::memcpy(vector_page, config.sysrom, 0x80);

    prom_bank = 0;
    memmap_map_bank_window();
    read_pages[0] = vector_page;
    set_backup_write_entries(write_pages, false);
}

void memmap_reset() {
    prom_bank = 0;
    memmap_map_bank_window();
    active_read_table()[0] = vector_page;
    set_backup_write_entries(active_write_table(), false);
}

void memmap_map_bank_window() {
    uint8_t** table = active_read_table();
    for (uint32_t i = 0x20; i <= 0x2F; ++i) {
        const uint32_t o = (i - 0x20) * 0x10000;
        if (config.prom_size > kMegabyte) {
            const uint32_t banked = prom_bank + o;
            table[i] = prom_at(kMegabyte + banked % (config.prom_size - kMegabyte));
        } else {
            table[i] = prom_at(o % low_rom_span());
        }
    }
}

void bank_switch_write(uint32_t address, uint16_t data) {
    const uint32_t a = address & 0xFFFFFF;
    if (a < 0x2FFFF0 || a > 0x2FFFFF || config.prom_size <= kMegabyte) return;
    prom_bank = static_cast<uint32_t>(data & 7) << 20;
    memmap_map_bank_window();
}

void memmap_select_vectors(int on) {
    active_read_table()[0] = on ? vector_page : const_cast<uint8_t*>(config.prom);
}

void memmap_lock_backup_ram(int lock) {
    set_backup_write_entries(active_write_table(), config.has_backup_ram && !lock);
}

uint16_t memmap_peek16(uint32_t address) {
    const uint32_t a = address & 0xFFFFFE;
    const uint8_t* p = (access_logging ? saved_read_pages : read_pages)[a >> 16];
    if (!p) return 0xFFFF;
    const uint32_t o = a & 0xFFFF;
    return static_cast<uint16_t>((p[o] << 8) | p[o + 1]);
}
