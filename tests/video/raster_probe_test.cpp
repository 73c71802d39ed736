// The raster probe (raster_probe.S) run interpreter-only through the frame
// loop's steps, its picture drawn line by line: every colour change must
// land on the line that the board's timer arithmetic gives, predicted here
// from the probe's instruction times and the display timer's rules alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "sound/audio.h"
#include "tests/video/raster_probe.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/tiles.h"
#include "video/video_regs.h"
#include "video/vram.h"

namespace {

// From the handler's first instruction (see raster_probe.S): MOVE.W #,abs.L
// 20, ADDQ.W 4, MOVE.W Dn,(An) 8 paints the backdrop; then MOVEQ 4, the
// DBRA turns (10 each, 14 for the last), SUBQ.W 4, BEQ.S not taken 8 and
// MOVE.W Dn,abs.L 16 write the reload. A device sees an instruction's time
// from its first access on.
constexpr int64_t kEntryCycles = 44;
constexpr int64_t kPaintAt = 20 + 4 + 8;
constexpr int64_t kReloadAt = kPaintAt + 4 + (10 * PROBE_DELAY + 14) + 4 + 8 + 16;

int64_t timer_span(int64_t reload) { return 2 * reload + 2; }

struct Paint {
    int64_t cycle;   // relative to the frame's base
    uint16_t colour;
};

// The backdrop writes of one frame, from the blank of the frame before.
std::vector<Paint> predicted_splits() {
    std::vector<Paint> paints;
    int64_t due = kVblankCycle - kCyclesPerFrame + timer_span(PROBE_FIRST);
    for (int i = 1; i <= PROBE_SPLITS; ++i) {
        // The main loop waits in STOP, so the slice ends exactly at the due
        // cycle and the interrupt is taken there.
        const int64_t handler = due + kEntryCycles;
        paints.push_back({handler + kPaintAt, static_cast<uint16_t>(PROBE_TOP + i)});
        due = handler + kReloadAt + timer_span(PROBE_BAND);
    }
    return paints;
}

class RasterProbeTest : public ::testing::Test {
protected:
    static inline std::vector<uint8_t> prom, sysrom, sfix, sm1, zoom, crom, srom, mrom;
    std::vector<uint32_t> picture = std::vector<uint32_t>(kScreenWidth * kScreenHeight);

    static bool load_probe() {
        std::FILE* f = std::fopen(RASTER_PROBE_BIN, "rb");
        if (!f) return false;
        sysrom.assign(0x20000, 0xFF);
        const size_t n = std::fread(sysrom.data(), 1, sysrom.size(), f);
        std::fclose(f);
        return n > 0x400;
    }

    void SetUp() override {
        if (!load_probe()) GTEST_SKIP() << "raster probe not built (m68k cross tools missing)";
        prom.assign(0x100000, 0);
        sfix.assign(kSysFixRomBytes, 0);
        sm1.assign(0x20000, 0);
        zoom.assign(kZoomTableBytes, 0);
        crom.assign(0x1000, 0);
        srom.assign(0x20000, 0);
        mrom.assign(0x20000, 0);
        ASSERT_EQ(video_init(crom.data(), crom.size(), srom.data(), srom.size(), sfix.data(), zoom.data(), 0), 0);
        const uint8_t* vroms[1] = {mrom.data()};
        const size_t vrom_sizes[1] = {mrom.size()};
        audio_init(mrom.data(), mrom.size(), sm1.data(), vroms, vrom_sizes, 1);
        memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
        sysio_reset(1);
        exec_init(nullptr, 0, 1);
        exec_set_verify(0);
        cycles = 0;
        frame_base_cycle = 0;
        machine_reset();
        watchdog_deadline = cycles + kWatchdogPeriod;
        pending_irq = 4;
        // Fix column 0 shows palette 0 colour 1 on every line: system fix
        // tile 1 made solid, and the map pointing at it.
        std::memset(sysfix_tiles + kFixTileBytes, 1, kFixTileBytes);
        for (int row = 0; row < 32; ++row) vram[0x7000 + row] = 0x0001;
    }
    void TearDown() override { video_free(); }

    // One frame as the frame loop runs it; returns how far the slice that
    // reached the vertical blank went past it.
    int64_t run_frame() {
        const int64_t base = frame_base_cycle;
        int64_t overshoot = 0;
        for (int k = 0; k < kLinesPerFrame; ++k) {
            run_until(base + kCyclesPerLine * k);
            if (k >= 16 && k <= 239) video_render_line(k - 16, picture.data() + (k - 16) * kScreenWidth);
            if (k == 240) {
                run_until(base + kVblankCycle);
                overshoot = cycles - (base + kVblankCycle);
                video_vblank();
                EXPECT_EQ(display_timer_deadline(), base + kVblankCycle + timer_span(PROBE_FIRST))
                    << "blank overshot by " << overshoot;
            }
        }
        frame_base_cycle = base + kCyclesPerFrame;
        run_until(base + kCyclesPerFrame);
        return overshoot;
    }
};

TEST_F(RasterProbeTest, SplitsAndPolledChangesLandOnTheirLines) {
    const std::vector<Paint> splits = predicted_splits();
    // The prediction is only sharp when no write sits within an instruction
    // of a line's first cycle, where the line is drawn; and the polls must
    // come after the last split.
    for (const Paint& p : splits) ASSERT_GE(p.cycle % kCyclesPerLine, 64) << p.cycle;
    ASSERT_LT(splits.back().cycle / kCyclesPerLine, PROBE_LINE_A);

    // Colour in force when line k is drawn.
    uint16_t backdrop[kLinesPerFrame], fix[kLinesPerFrame];
    for (int k = 0; k < kLinesPerFrame; ++k) {
        backdrop[k] = PROBE_TOP;
        for (const Paint& p : splits)
            if (p.cycle < k * kCyclesPerLine) backdrop[k] = p.colour;
        // A poll sees line L at its first read in line L, so the colour
        // changes during L and is drawn from L + 1.
        fix[k] = k > PROBE_LINE_B ? PROBE_FIX_B : k > PROBE_LINE_A ? PROBE_FIX_A : PROBE_FIX_TOP;
    }

    std::set<int64_t> overshoots;
    run_frame();   // the first blank arms the first frame's splits
    for (int frame = 1; frame <= 5; ++frame) {
        overshoots.insert(run_frame());
        int wrong = 0;
        for (int k = 16; k <= 239; ++k) {
            const uint32_t* row = picture.data() + (k - 16) * kScreenWidth;
            if (row[0] != palette_to_argb(fix[k]) || row[200] != palette_to_argb(backdrop[k])) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "frame " << frame << " line " << k << ": fix " << std::hex << row[0] << " want "
                                  << palette_to_argb(fix[k]) << ", backdrop " << row[200] << " want "
                                  << palette_to_argb(backdrop[k]);
            }
        }
        ASSERT_EQ(wrong, 0) << "frame " << frame;
    }
    // The blank came in the middle of different instructions.
    EXPECT_GE(overshoots.size(), 2u);
}

}  // namespace
