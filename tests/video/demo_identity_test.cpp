// The demo's own frames through both painters. The scripted run plays in
// this process with the frame loop's calls to video_render_line wrapped at
// link time: each line is drawn by the renderer as usual and then painted
// again by the reference from the same video RAM, palette and selections,
// and the two rows must be the same pixels. The run covers the boot
// screens, the title's zoomed letters, the landscape's shrunk columns, the
// raster split, the round with its shots and bursts, and the game-over and
// attract screens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "generated/demo/game.h"
#include "runtime/machine.h"
#include "video/render_reference.h"

namespace {
uint64_t g_lines;
uint64_t g_differing;
uint64_t g_sprite_pixels;   // pixels that are not the backdrop, for a sense of coverage
int g_first_line = -1;
uint64_t g_first_at = 0;
}  // namespace

extern "C" {
// video_render_line(int, uint32_t*)
void __real__Z17video_render_lineiPj(int line, uint32_t* row);

void __wrap__Z17video_render_lineiPj(int line, uint32_t* row) {
    __real__Z17video_render_lineiPj(line, row);
    uint32_t plain[kScreenWidth];
    render_reference_raster(line + 16, plain);
    if (std::memcmp(plain, row, sizeof plain) != 0) {
        if (g_differing++ == 0) {
            g_first_line = line;
            g_first_at = g_lines;
        }
    }
    for (int x = 0; x < kScreenWidth; ++x) g_sprite_pixels += row[x] != row[0];
    ++g_lines;
}
}

TEST(DemoIdentity, EveryLineOfTheScriptedRunMatchesTheReference) {
    std::ifstream probe(std::string(DEMO_ROM_DIR) + "/demo-p1.p1");
    if (!probe.good()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
    std::string rom_dir = DEMO_ROM_DIR, script = DEMO_SCRIPT;
    const char* args[] = {"demo", "--rom-path", rom_dir.c_str(), "--headless", "--mute",
                          "--frames", "1200", "--input", script.c_str()};
    int argc = static_cast<int>(sizeof args / sizeof args[0]);
    ASSERT_EQ(runtime_main(argc, const_cast<char**>(args), &demo_game, entry_table, entry_count), 0);
    EXPECT_EQ(g_lines, 1200u * kScreenHeight);
    EXPECT_GT(g_sprite_pixels, g_lines * 10) << "the run drew almost nothing";
    EXPECT_EQ(g_differing, 0u) << "first at screen line " << g_first_line << " of frame " << g_first_at / kScreenHeight;
}
