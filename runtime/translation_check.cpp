/*
 * Filters recompiled rows by comparing the loaded ROMs' CRC-32s with the recorded ones.
 * translation_current_rows scans the table to learn which regions have rows, checksums those, and
 * scans again to copy the survivors only on a mismatch. The copy hangs on kept_rows, so its
 * pointer is valid until translation_rows_release runs or another filtered table is made.
 */
#include "runtime/translation_check.h"

#include <cstdio>
#include <cstdlib>

#include "host/output.h"
#include "runtime/exec.h"

namespace {

constexpr uint32_t kSysromBytes = 0x20000;

enum RowRegion { kRowElsewhere, kRowProm, kRowSysrom };

EntryPoint* kept_rows;   // the last table of remaining rows made, or null

// The regions the dispatcher files rows into, by the same mapping.
RowRegion row_region(uint64_t guest_pc) {
    const int32_t slot = routine_slot_number(static_cast<uint32_t>(guest_pc));
    // Must come first: a negative slot would otherwise pass the comparison below as program ROM.
    if (slot < 0) return kRowElsewhere;
    return slot < kSysromFirstSlot ? kRowProm : kRowSysrom;
}

}  // namespace

const EntryPoint* translation_current_rows(const EntryPoint* table, uint64_t* count, const EntrySource& source,
                                           const TranslatedImages& images) {
    bool has_prom = false, has_sysrom = false;
    for (uint64_t i = 0; i < *count; ++i) {
        const RowRegion r = row_region(table[i].guest_pc);
        has_prom |= r == kRowProm;
        has_sysrom |= r == kRowSysrom;
    }
    bool drop_prom = false, drop_sysrom = false;
    if (has_prom) {
        const uint32_t crc = crc32_update(0, images.prom, images.prom_size);
        if (crc != source.prom_crc32) {
            std::fprintf(stderr,
                         "warning: the program ROM is not the one this build was translated from (CRC-32 %08X, "
                         "translated %08X); it runs in the interpreter\n",
                         crc, source.prom_crc32);
            drop_prom = true;
        }
    }
    if (has_sysrom) {
        const uint32_t crc = crc32_update(0, images.sysrom, kSysromBytes);
        if (crc != source.sysrom_crc32) {
            std::fprintf(stderr,
                         "warning: the system ROM %s is not the one this build was translated from (CRC-32 %08X, "
                         "translated %08X); it runs in the interpreter\n",
                         images.bios_file, crc, source.sysrom_crc32);
            drop_sysrom = true;
        }
    }
    if (!drop_prom && !drop_sysrom) return table;

    translation_rows_release();
    // Sized for the full count, so the copy cannot overrun; with five rows and two dropped, three
    // are filled and *count becomes 3.
    kept_rows = static_cast<EntryPoint*>(std::malloc(*count * sizeof(EntryPoint)));
    uint64_t n = 0;
    if (kept_rows) {
        for (uint64_t i = 0; i < *count; ++i) {
            const RowRegion r = row_region(table[i].guest_pc);
            // Rows outside both regions match neither test and are copied.
            if ((r == kRowProm && drop_prom) || (r == kRowSysrom && drop_sysrom)) continue;
            kept_rows[n++] = table[i];
        }
    }
    *count = n;
    // Null if the allocation failed, with *count already 0.
    return kept_rows;
}

void translation_rows_release() {
    std::free(kept_rows);
    // Cleared so that a repeated release frees null, which does nothing.
    kept_rows = nullptr;
}
