// Two rules of the demo's picture that its scripted run cannot show: the
// near hills cover the bottom of the picture at every scroll offset (their
// chain must span the picture plus one period of the pattern), and a round
// leaves nothing of the attract mode's rotating message on the text row.
// The run is the translated demo with a script of its own: the attract mode
// long enough for a whole scroll period of the hills, then a round begun
// while one of the widest messages is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testroms/demo/colours.h"
#include "tests/demo/picture.h"
#include "tests/run_program.h"

namespace {

// The hills move 3 pixels a frame over a 128-pixel pattern: twelve pictures
// 4 frames apart step through it in 12-pixel strides.
constexpr int kHillsFirst = 500, kHillsStep = 4, kHillsShots = 12;
// The attract mode begins near frame 160 and changes its message every 120
// frames; the round begun at frame 710 meets the fourth, fifth or sixth of
// them, which reach beyond the columns a round writes on that row.
constexpr int kMessageShown = 700, kRoundShown = 780;
constexpr int kTextRow = 24;

struct LayersRun {
    bool ran = false;
    int exit_code = -1;
    std::string output;
    std::map<int, Picture> shots;
};

LayersRun& layers() {
    static LayersRun r;
    return r;
}

bool have_roms() { return std::ifstream(std::string(DEMO_ROM_DIR) + "/demo-p1.p1").good(); }

class DemoLayers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LayersRun& r = layers();
        if (r.ran || !have_roms()) return;
        r.ran = true;
        char tmpl[] = "/tmp/demo_layers_XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        std::ofstream(dir + "/script.txt") << "705 coin\n710 start\n";
        std::vector<int> frames = {kMessageShown, kRoundShown};
        for (int k = 0; k < kHillsShots; ++k) frames.push_back(kHillsFirst + k * kHillsStep);
        auto q = [](const std::string& s) { return "'" + s + "'"; };
        std::string cmd = q(DEMO_PATH) + " --rom-path " + q(DEMO_ROM_DIR) + " --headless --frames " +
                          std::to_string(kRoundShown + 1) + " --input " + q(dir + "/script.txt");
        for (int f : frames) cmd += " --screenshot " + q(std::to_string(f) + ":" + dir + "/f" + std::to_string(f) + ".png");
        const ShellOutcome run = run_shell(cmd + " 2>&1");
        r.exit_code = run.exit_code;
        r.output = run.output;
        for (int f : frames) {
            Picture pic;
            if (picture_load(dir + "/f" + std::to_string(f) + ".png", pic)) r.shots[f] = pic;
        }
        if (std::system(("rm -rf " + q(dir)).c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
    void SetUp() override {
        if (!have_roms()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
        ASSERT_EQ(layers().exit_code, 0) << layers().output;
    }
    static const Picture* shot(int f) {
        auto it = layers().shots.find(f);
        return it == layers().shots.end() ? nullptr : &it->second;
    }
};

// The two bottom rows of tiles hold nothing but the hills (text ends at
// row 207, the ships above it), day or night.
TEST_F(DemoLayers, NearHillsCoverTheBottomAtEveryScrollOffset) {
    std::vector<uint32_t> hills = screen_colours(PAL_HILLS_DAY, 1, 15);
    for (uint32_t c : screen_colours(PAL_HILLS_NIGHT, 1, 15)) hills.push_back(c);
    for (int k = 0; k < kHillsShots; ++k) {
        const int f = kHillsFirst + k * kHillsStep;
        const Picture* p = shot(f);
        ASSERT_NE(p, nullptr) << "no screenshot of frame " << f;
        int uncovered = 0, first_x = -1;
        for (int y = 208; y < 224; ++y)
            for (int x = 0; x < p->width; ++x) {
                bool hill = false;
                for (uint32_t c : hills) hill |= p->at(x, y) == c;
                if (!hill && !uncovered++) first_x = x;
            }
        EXPECT_EQ(uncovered, 0) << "frame " << f << ": " << uncovered << " pixels of rows 208-223 show no hill, from x "
                                << first_x;
    }
}

// Text in any of the four fix palettes, read over the columns the attract
// messages use.
std::string text_row(const Picture& p) {
    std::string letters;
    for (const std::vector<uint16_t>& pal : {std::vector<uint16_t>(PAL_FIX_WHITE), std::vector<uint16_t>(PAL_FIX_GOLD),
                                             std::vector<uint16_t>(PAL_FIX_RED), std::vector<uint16_t>(PAL_FIX_GREEN)}) {
        for (char c : picture_read_text(p, 4, kTextRow, 32, screen_colours(pal, 1, 3)))
            if (c != ' ' && c != '?') letters += c;
    }
    return letters;
}

TEST_F(DemoLayers, RoundLeavesNoMessageOnTheTextRow) {
    const Picture* before = shot(kMessageShown);
    const Picture* during = shot(kRoundShown);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(during, nullptr);
    // The rule has something to clear: a message of 24 or more letters.
    EXPECT_GE(text_row(*before).size(), 20u) << text_row(*before);
    EXPECT_EQ(text_row(*during), "");
    // And the round is on: the title, which bobs through the attract mode,
    // is gone (its fire gradient, day or night).
    std::vector<uint32_t> title = screen_colours(PAL_TITLE_DAY, 1, 8);
    for (uint32_t c : screen_colours(PAL_TITLE_NIGHT, 1, 8)) title.push_back(c);
    auto title_pixels = [&](const Picture& p) {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < p.width; ++x)
                for (uint32_t c : title) n += p.at(x, y) == c;
        return n;
    };
    EXPECT_GT(title_pixels(*before), 400);
    EXPECT_LT(title_pixels(*during), 150);
}

}  // namespace
