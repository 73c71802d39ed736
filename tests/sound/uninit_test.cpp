// The chip adapter before the sound side is initialised: no chip yet, so
// reads give 0, writes and resets do nothing and generation is silence.
// A process of its own, since initialisation cannot be undone.
#include <gtest/gtest.h>

#include <vector>

#include "sound/neogeo_ym.h"

namespace {

TEST(SoundAdapterBeforeInit, QuietAndHarmless) {
    ym_reset();
    ym_write(0, 0x07);
    ym_write(1, 0x00);
    for (int offset = 0; offset < 4; ++offset) EXPECT_EQ(ym_read(offset), 0) << offset;
    std::vector<StereoFrame> out(100, StereoFrame{77, -77});
    ym_generate(out.data(), out.size());
    for (const StereoFrame& f : out) {
        EXPECT_EQ(f.left, 0);
        EXPECT_EQ(f.right, 0);
    }
    EXPECT_EQ(ym_sample_read(1, 0), 0);
}

}  // namespace
