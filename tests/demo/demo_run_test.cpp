// The demo, run as a user runs it: headless, interpreted, 600 frames of
// the scripted input, with screenshots. The pictures are decoded and held
// to rules that a fault in the board, the ROM set or the runtime breaks:
// text where it is printed, the title's letters in their shapes, the
// raster split on its lines, the ships where the script flew them and the
// calendar clock showing the host's time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testroms/demo/colours.h"
#include "testroms/demo/layout.h"
#include "testroms/gen/font.h"
#include "testroms/gen/sprites.h"
#include "tests/demo/picture.h"
#include "tests/run_program.h"

namespace {

const int kShotFrames[] = {40, 250, 256, 450, 560, 599};

struct DemoOutcome {
    bool ran = false;
    int exit_code = -1;
    std::string output;
    std::string dir;
    time_t start = 0, end = 0;
    std::map<int, Picture> shots;
};

DemoOutcome& outcome() {
    static DemoOutcome r;
    return r;
}

bool have_roms() {
    std::ifstream f(std::string(DEMO_ROM_DIR) + "/demo-p1.p1");
    return f.good();
}

class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DemoOutcome& r = outcome();
        if (r.ran || !have_roms()) return;
        r.ran = true;
        char tmpl[] = "/tmp/demo_run_XXXXXX";
        r.dir = mkdtemp(tmpl);
        auto q = [](const std::string& s) { return "'" + s + "'"; };
        std::string cmd = q(DEMO_PATH) + " --rom-path " + q(DEMO_ROM_DIR) + " --headless --interp --frames 600 --input " +
                          q(DEMO_SCRIPT) + " --wav " + q(r.dir + "/run.wav");
        for (int f : kShotFrames)
            cmd += " --screenshot " + q(std::to_string(f) + ":" + r.dir + "/f" + std::to_string(f) + ".png");
        cmd += " 2>&1";
        r.start = time(nullptr);
        const ShellOutcome run = run_shell(cmd);
        r.end = time(nullptr);
        r.exit_code = run.exit_code;
        r.output = run.output;
        for (int f : kShotFrames) {
            Picture pic;
            if (picture_load(r.dir + "/f" + std::to_string(f) + ".png", pic)) r.shots[f] = pic;
        }
    }
    static void TearDownTestSuite() {
        DemoOutcome& r = outcome();
        if (!r.dir.empty()) {
            std::string rm = "rm -rf " + r.dir;
            if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", r.dir.c_str());
            r.dir.clear();
        }
    }
    void SetUp() override {
        if (!have_roms()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
    }
    const Picture& shot(int f) {
        static Picture empty;
        auto it = outcome().shots.find(f);
        if (it == outcome().shots.end()) {
            ADD_FAILURE() << "no screenshot of frame " << f;
            return empty;
        }
        return it->second;
    }
};


const std::vector<uint16_t> kWhite = PAL_FIX_WHITE, kGold = PAL_FIX_GOLD, kGreen = PAL_FIX_GREEN;
const std::vector<uint16_t> kTitle = PAL_TITLE_DAY, kShip1 = PAL_SHIP_1, kShip2 = PAL_SHIP_2;

TEST_F(DemoRun, EndsNormallyWithItsReport) {
    const DemoOutcome& r = outcome();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The demo is translated at build time; --interp runs it all interpreted.
    EXPECT_NE(r.output.find("[trelmor] demo: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" recompiled entry points, interpreter only\n"), std::string::npos) << r.output;
    for (int f : kShotFrames)
        EXPECT_NE(r.output.find("[trelmor] frame " + std::to_string(f) + " -> "), std::string::npos) << f;
    std::ifstream wav(r.dir + "/run.wav", std::ios::binary | std::ios::ate);
    ASSERT_TRUE(wav.good());
    EXPECT_GE(static_cast<long>(wav.tellg()), 44L);
}

// The demo's own levels leave headroom: the chip's mix clamps, and a
// sample at either end of the range is a clipped one.
TEST_F(DemoRun, SoundNeverReachesFullScale) {
    std::ifstream wav(outcome().dir + "/run.wav", std::ios::binary);
    ASSERT_TRUE(wav.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    long full = 0, loud = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        full += v == 32767 || v == -32768;
        loud += v > 8000 || v < -8000;
    }
    EXPECT_EQ(full, 0) << "samples at full scale";
    EXPECT_GT(loud, 1000) << "the music is there at all";
}

// The execution statistics close the run; under --interp no recompiled
// routine runs, so every instruction was interpreted. (Until the statistics
// are printed at all, there is nothing to hold to the format.)
TEST_F(DemoRun, ExitReportLine) {
    const std::string& out = outcome().output;
    if (out.find("[exec]") == std::string::npos) GTEST_SKIP() << "this build prints no exit report yet";
    EXPECT_NE(out.find("[exec] native blocks 0, native instructions 0, interpreted instructions "), std::string::npos)
        << out;
    EXPECT_NE(out.find("(0.00% native)"), std::string::npos) << out;
}

TEST_F(DemoRun, BootScreenInTheSystemFont) {
    const Picture& p = shot(40);
    if (p.px.empty()) return;
    // System font: ink colour 1 of palettes 0 (white) and 1 (yellow).
    std::vector<uint32_t> white = {screen_colour(0x7FFF)}, yellow = {screen_colour(0x7FD4)};
    EXPECT_EQ(picture_read_text(p, 6, 13, 10, white), "CARTRIDGE:");
    EXPECT_EQ(picture_read_text(p, 17, 13, 13, yellow), "SKY DUEL DEMO");
    EXPECT_EQ(picture_read_text(p, 8, 16, 5, white), "CLOCK");
    // The date the calendar clock gave, as the host saw it at the start.
    std::string date = picture_read_text(p, 15, 16, 10, white);
    char want[2][16];
    for (int i = 0; i < 2; ++i) {
        time_t t = i ? outcome().end : outcome().start;
        struct tm lt;
        localtime_r(&t, &lt);
        strftime(want[i], sizeof want[i], "%Y-%m-%d", &lt);
    }
    EXPECT_TRUE(date == want[0] || date == want[1]) << date;
}

// Each letter of the title is its glyph blown up four times: find the
// height where it sits and require the title's colours to trace it.
TEST_F(DemoRun, TitleLettersWhereTheyBelong) {
    const Picture& p = shot(250);
    if (p.px.empty()) return;
    // Ink: the gradient, the highlight and the shade (not the outline).
    std::vector<uint32_t> ink = screen_colours(kTitle, 1, 10);
    auto is_ink = [&](int x, int y) {
        uint32_t v = p.at(x, y);
        for (uint32_t k : ink)
            if (v == k) return true;
        return false;
    };
    const char* title = "SKY DUEL";
    for (int i = 0; title[i]; ++i) {
        if (title[i] == ' ') continue;
        int x0 = 32 + 32 * i + 6;
        int best = 0, best_y = -1;
        for (int y0 = 10; y0 < 90; ++y0) {
            int agree = 0;
            for (int y = 0; y < 28; ++y)
                for (int x = 0; x < 20; ++x)
                    agree += is_ink(x0 + x, y0 + y) == font_pixel(title[i], x / 4, y / 4);
            if (agree > best) {
                best = agree;
                best_y = y0;
            }
        }
        EXPECT_GE(best, 560 * 95 / 100) << "letter " << title[i] << " best at row " << best_y;
        EXPECT_GE(best_y, 24) << title[i];
        EXPECT_LE(best_y, 60) << title[i];
    }
    // And nowhere near the ground (the gradient alone, as white is shared,
    // above the credit line, whose gold shares a colour too).
    std::vector<uint32_t> gradient = screen_colours(kTitle, 1, 8);
    int stray = 0;
    for (int y = 150; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (uint32_t k : gradient) stray += p.at(x, y) == k;
    EXPECT_LT(stray, 10);
}

TEST_F(DemoRun, FramesChangeAsTheAnimationRuns) {
    const Picture& a = shot(250);
    const Picture& b = shot(256);
    if (a.px.empty() || b.px.empty()) return;
    int differ = 0;
    for (size_t i = 0; i < a.px.size(); ++i) differ += a.px[i] != b.px[i];
    EXPECT_GT(differ, 500);
}

// The display timer repaints the backdrop every eight lines from row 8.
TEST_F(DemoRun, RasterSplitEveryEightLines) {
    const Picture& p = shot(250);
    if (p.px.empty()) return;
    auto row_colour = [&](int y) {
        std::map<uint32_t, int> count;
        for (int x = 0; x < 320; ++x) count[p.at(x, y)]++;
        uint32_t best = 0;
        int n = 0;
        for (auto& [c, k] : count)
            if (k > n) {
                n = k;
                best = c;
            }
        return best;
    };
    for (int band = 1; band <= 3; ++band) {
        int top = 8 * band;
        EXPECT_NE(row_colour(top - 1), row_colour(top)) << "no split at row " << top;
        for (int y = top; y < top + 7; ++y) EXPECT_EQ(row_colour(y), row_colour(y + 1)) << "split inside band at row " << y + 1;
    }
}

TEST_F(DemoRun, FixTextPresent) {
    const Picture& p = shot(450);
    if (p.px.empty()) return;
    std::vector<uint32_t> gold = screen_colours(kGold, 1, 3), white = screen_colours(kWhite, 1, 3);
    EXPECT_EQ(picture_read_text(p, 2, 2, 3, gold), "1UP");
    EXPECT_EQ(picture_read_text(p, 15, 2, 2, gold), "HI");
    EXPECT_EQ(picture_read_text(p, 27, 2, 3, gold), "2UP");
    EXPECT_EQ(picture_read_text(p, 2, 27, 6, gold), "CREDIT");
    std::string hi = picture_read_text(p, 18, 2, 6, white);
    EXPECT_EQ(hi, "000500");  // the default high score of a fresh backup RAM
    std::string score = picture_read_text(p, 6, 2, 6, white);
    ASSERT_EQ(score.size(), 6u);
    EXPECT_EQ(score.find_first_not_of("0123456789"), std::string::npos) << score;
}

// --- where the ships should be, from the script

struct ScriptItem {
    int first, last;
    std::vector<std::string> names;
};

std::vector<ScriptItem> read_script() {
    std::vector<ScriptItem> items;
    std::ifstream f(DEMO_SCRIPT);
    std::string line;
    while (std::getline(f, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string range, list;
        if (!(in >> range >> list)) continue;
        ScriptItem it;
        size_t dash = range.find('-', 1);
        it.first = std::stoi(range.substr(0, dash));
        it.last = dash == std::string::npos ? it.first + 5 : std::stoi(range.substr(dash + 1));
        std::stringstream names(list);
        std::string n;
        while (std::getline(names, n, '+'))
            if (!n.empty()) it.names.push_back(n);
        items.push_back(it);
    }
    return items;
}

bool pressed(const std::vector<ScriptItem>& s, int frame, const std::string& name) {
    for (const auto& it : s)
        if (frame >= it.first && frame <= it.last)
            for (const auto& n : it.names)
                if (n == name) return true;
    return false;
}

// The game's own rules: the round starts in the frame whose vertical
// blank sees the start button with a credit, ships move 3 pixels a frame
// inside x 0-288, y 24-176, and a picture shows the state computed two
// frames before it (computed after one blank, uploaded at the next).
void expected_ship(const std::vector<ScriptItem>& s, int player, int picture_frame, int& x, int& y, bool& active) {
    const std::string pre = player ? "p2" : "";
    const std::string start = player ? "start2" : "start", coin = player ? "coin2" : "coin";
    int credits = 0, round_start = -1;
    bool coin_prev = false, start_prev = false;
    active = false;
    x = player ? 208 : 80;
    y = 160;
    for (int f = 0; f <= picture_frame - 2; ++f) {
        bool c = pressed(s, f, "coin") || pressed(s, f, "coin2"), st = pressed(s, f, start);
        if (c && !coin_prev) ++credits;  // both slots count; the script never presses them together
        coin_prev = c;
        bool began_now = false;
        if (st && !start_prev && credits > 0) {
            --credits;
            if (round_start < 0 && player == 0) {
                round_start = f;
                began_now = true;
            }
            active = true;
        }
        start_prev = st;
        if (!active || began_now) continue;
        if (pressed(s, f, pre + "left")) x -= 3;
        if (pressed(s, f, pre + "right")) x += 3;
        if (pressed(s, f, pre + "up")) y -= 3;
        if (pressed(s, f, pre + "down")) y += 3;
        x = std::min(288, std::max(0, x));
        y = std::min(176, std::max(24, y));
    }
}

// Centre of the hull colours inside the ship's 32 x 32 picture, from the
// sprite tiles themselves.
void hull_centre_offset(double& cx, double& cy) {
    std::vector<uint8_t> region = sprites_region();
    double sx = 0, sy = 0;
    int n = 0;
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) {
            uint8_t px[256];
            sprites_tile(region, SPR_SHIP + 2 * col + row, px);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (px[y * 16 + x] >= 2 && px[y * 16 + x] <= 4) {
                        sx += col * 16 + x;
                        sy += row * 16 + y;
                        ++n;
                    }
        }
    cx = sx / n;
    cy = sy / n;
}

TEST_F(DemoRun, ShipsWhereTheScriptMovedThem) {
    std::vector<ScriptItem> script = read_script();
    ASSERT_FALSE(script.empty());
    double ox, oy;
    hull_centre_offset(ox, oy);
    for (int f : {450, 560}) {
        const Picture& p = shot(f);
        if (p.px.empty()) return;
        for (int player = 0; player < 2; ++player) {
            std::vector<uint32_t> hull = screen_colours(player ? kShip2 : kShip1, 2, 4);
            double sx = 0, sy = 0;
            int n = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    for (uint32_t k : hull)
                        if (p.at(x, y) == k) {
                            sx += x;
                            sy += y;
                            ++n;
                        }
            int ex, ey;
            bool active;
            expected_ship(script, player, f, ex, ey, active);
            ASSERT_TRUE(active) << "player " << player + 1 << " should be in the round by frame " << f;
            ASSERT_GT(n, 100) << "player " << player + 1 << " ship not found in frame " << f;
            EXPECT_NEAR(sx / n, ex + ox, 4.0) << "player " << player + 1 << " frame " << f;
            EXPECT_NEAR(sy / n, ey + oy, 4.0) << "player " << player + 1 << " frame " << f;
        }
    }
}

TEST_F(DemoRun, ClockShowsTheHostTime) {
    const Picture& p = shot(599);
    if (p.px.empty()) return;
    std::string t = picture_read_text(p, 30, 27, 8, screen_colours(kGreen, 1, 3));
    ASSERT_EQ(t.size(), 8u);
    ASSERT_EQ(t[2], ':') << t;
    ASSERT_EQ(t[5], ':') << t;
    int secs = std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
    auto day_secs = [](time_t v) {
        struct tm lt;
        localtime_r(&v, &lt);
        return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
    };
    int lo = day_secs(outcome().start) - 1, hi = day_secs(outcome().end) + 1;
    if (hi < lo) hi += 86400;  // the run crossed midnight
    if (secs < lo) secs += 86400;
    EXPECT_GE(secs, lo) << t;
    EXPECT_LE(secs, hi) << t;
}

}  // namespace
