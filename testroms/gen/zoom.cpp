/*
 * Fills the table with integer arithmetic, one row of 256 lines per zoom.
 */
#include "testroms/gen/zoom.h"

std::vector<uint8_t> zoom_table_build() {
    std::vector<uint8_t> t(65536);
    for (int z = 0; z < 256; ++z)
        for (int u = 0; u < 256; ++u) {
            int src = u <= z ? ((2 * u + 1) * 128) / (z + 1) : 255;
            t[z * 256 + u] = static_cast<uint8_t>(src);  // slot = src >> 4, row = src & 15
        }
    return t;
}
