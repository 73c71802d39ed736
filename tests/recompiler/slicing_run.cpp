/*
 * Rebuilds guest memory and counters on every run, so results must be read from the shared image
 * before the next run clears it.
 */
#include "tests/recompiler/slicing_run.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "video/video_regs.h"

namespace {

std::vector<uint8_t> flat(1 << 24);

}  // namespace

// Big-endian: bytes 00 10 00 04 give 0x100004. The address is not masked and must not exceed
// 0xFFFFFC.
uint32_t slicing_peek32(uint32_t a) {
    return (flat[a] << 24) | (flat[a + 1] << 16) | (flat[a + 2] << 8) | flat[a + 3];
}

bool slicing_run(const EntryPoint* table, uint64_t count, int verify, int slices) {
    std::ifstream in(SLICING_BIN, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fill(flat.begin(), flat.end(), 0);
    std::copy(code.begin(), code.end(), flat.begin());
    for (int i = 0; i < 256; i++) read_pages[i] = write_pages[i] = flat.data() + (i << 16);
    read_pages[0x3C] = write_pages[0x3C] = nullptr;
    video_regs_reset();
    exec_init(table, count, 0);
    exec_set_verify(verify);
    cycles = 0;
    pending_irq = 0;
    native_instructions = interpreted_instructions = 0;
    cpu_reset();
    // Slice lengths that share no period with the loop's, so that the ends
    // fall all over it.
    for (int k = 0; k < slices; k++) {
        // Slices 2, 7, 12 and so on; a request still pending merges with the new one.
        if (k % 5 == 2) pending_irq |= 1;
        // Lengths go 150, 247, 344, 441, 538, 225, within 150..559; 97 and 410 are coprime, so
        // they repeat only after 410 slices.
        cpu_run(cycles + 150 + (k * 97) % 410);
    }
    return true;
}
