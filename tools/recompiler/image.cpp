/*
 * Answers reads of guest code from the two ROM byte vectors. code_region picks the vector,
 * prom_offset turns a program ROM address into an offset, and image_read16 joins two bytes, high
 * byte first. Loading fills both vectors, and the checksums run over the bytes as held there, so
 * the system ROM counts after its byte swap and cut to 128 KB.
 */
#include "tools/recompiler/image.h"

#include <cstdio>
#include <cstdlib>

#include "host/output.h"
#include "runtime/rom.h"

const GuestImage* disasm_image = nullptr;

CodeRegion code_region(uint32_t address) {
    if (address >= 0x80 && address < 0x100000) return kRegionFixed;
    if (address >= 0x200000 && address < 0x220000) return kRegionWindow;
    if (address >= 0xC00000 && address < 0xC20000) return kRegionSystem;
    return kRegionNone;
}

namespace {

// Byte offset in the program ROM region behind a fixed or window address,
// as the memory map's page tables place it with bank 0 shown.
bool prom_offset(const GuestImage& image, uint32_t address, uint64_t* out) {
    const uint64_t size = image.prom.size();
    if (size == 0) return false;
    // A ROM below 1 MB repeats through the fixed range: with 0x80000 bytes, address 0x90000 reads
    // offset 0x10000.
    const uint64_t low = size < 0x100000 ? size : 0x100000;
    if (address < 0x100000) {
        *out = address % low;
        return true;
    }
    // The window starts right after the first megabyte, so in a 2 MB ROM 0x200010 reads offset
    // 0x100010. A ROM without a second megabyte shows its own start there.
    const uint64_t o = address - 0x200000;
    *out = size > 0x100000 ? 0x100000 + o % (size - 0x100000) : o % low;
    return true;
}

}  // namespace

bool image_read16(const GuestImage& image, uint32_t address, uint16_t* out) {
    if (address & 1) return false;
    CodeRegion r = code_region(address);
    if (r == kRegionNone) return false;
    const uint8_t* p;
    if (r == kRegionSystem) {
        if (image.sysrom.size() < 0x20000) return false;
        p = image.sysrom.data() + (address - 0xC00000);
    } else {
        uint64_t o;
        if (!prom_offset(image, address, &o) || o + 1 >= image.prom.size()) return false;
        p = image.prom.data() + o;
    }
    *out = static_cast<uint16_t>((p[0] << 8) | p[1]);
    return true;
}

static uint32_t be32(const std::vector<uint8_t>& v, uint32_t offset) {
    // All ones stand for an offset past the end, the same value that four 0xFF bytes give.
    if (offset + 3 >= v.size()) return 0xFFFFFFFF;
    return (static_cast<uint32_t>(v[offset]) << 24) | (v[offset + 1] << 16) | (v[offset + 2] << 8) | v[offset + 3];
}

EntrySource image_source(const GuestImage& image) {
    return {crc32_update(0, image.prom.data(), image.prom.size()),
            crc32_update(0, image.sysrom.data(), image.sysrom.size())};
}

uint32_t image_prom_long(const GuestImage& image, uint32_t offset) { return be32(image.prom, offset); }
uint32_t image_sysrom_long(const GuestImage& image, uint32_t offset) { return be32(image.sysrom, offset); }

int image_load(GuestImage& image, const GameDesc* game, const char* rom_dir, const char* bios_dir,
               const char* bios_file) {
    uint8_t* prom = rom_load_region(rom_dir, game);
    if (!prom) return -1;
    image.prom.assign(prom, prom + game->prom_size);
    std::free(prom);
    size_t size = 0;
    uint8_t* sys = rom_load_file(bios_dir, bios_file, &size);
    if (!sys) return -1;
    // A longer file is accepted, but only its first 128 KB are kept.
    if (size < 0x20000) {
        std::fprintf(stderr, "error: %s/%s is smaller than 128 KB\n", bios_dir, bios_file);
        std::free(sys);
        return -1;
    }
    swap_bytes16(sys, 0x20000);
    image.sysrom.assign(sys, sys + 0x20000);
    std::free(sys);
    return 0;
}
