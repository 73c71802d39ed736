// Stale translated code: recompiled routines hold the guest code they were
// made from as constants (opcodes, immediates, addresses, branch targets),
// so they are right only for the ROM bytes the translator read. A build run
// with other files (another --bios, a newer revision of the program ROM)
// would otherwise run the old code natively while the interpreter and every
// data read see the new bytes.
//
// The entry table records the CRC-32 of the program ROM region and of the
// system ROM it was translated from (EntrySource). At start-up the loaded
// images are compared with them, and the rows of a region whose bytes
// differ are left out, so that region runs in the interpreter; each such
// region gets one warning line. The program ROM's rows are those of the
// fixed program ROM (0x000000-0x0FFFFF) and of the bank window
// (0x200000-0x2FFFFF); the system ROM's those of 0xC00000-0xCFFFFF. Rows
// elsewhere are kept (the dispatcher never files them).
//
// A region without rows is not compared, so the empty table of an
// untranslated build needs no checksums and never warns.
#pragma once

#include <cstdint>

#include "runtime/types.h"

// The images as the memory map gets them: the program ROM region
// (prom_size bytes) and the system ROM after its byte swap (128 KB used);
// bios_file names the system ROM in the warning.
struct TranslatedImages {
    const uint8_t* prom;
    uint32_t prom_size;
    const uint8_t* sysrom;
    const char* bios_file;
};

// The rows to file: `table` itself when every region with rows matches,
// otherwise a table of the remaining rows in their order, held here until
// translation_rows_release. `*count` becomes the number of rows returned
// (0, and the run interpreter-only, should that table not fit in memory).
const EntryPoint* translation_current_rows(const EntryPoint* table, uint64_t* count, const EntrySource& source,
                                           const TranslatedImages& images);
// Frees the table of remaining rows, if one was made; exec_init has filed
// them into its own tables by then and nothing reads them again.
void translation_rows_release();
