// The large workload translated in two rounds (generated/large): round 2
// under the verifier, its pictures against the interpreter's, and a run of
// the miss run's length that leaves nothing to the interpreter, which shows
// the miss file the build made complete. Also the translation's size, so
// that the workload stays as large as the game it stands for.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testroms/demo/colours.h"
#include "tests/demo/picture.h"
#include "tests/run_program.h"

namespace {

bool have_roms() { return std::ifstream(std::string(LARGE_ROM_DIR) + "/demo-p1.p1").good(); }

std::string q(const std::string& s) { return "'" + s + "'"; }

ShellOutcome run(const char* program, const std::string& args, const std::string& env = "") {
    return run_shell(env + q(program) + " --rom-path " + q(LARGE_ROM_DIR) + " --headless --mute " + args + " 2>&1");
}

// The count of the start line "[trelmor] demo: N recompiled entry points".
size_t entry_points(const std::string& output) {
    const std::string tag = "[trelmor] demo: ";
    const size_t at = output.find(tag);
    return at == std::string::npos ? 0 : std::strtoul(output.c_str() + at + tag.size(), nullptr, 10);
}

std::string temp_dir() {
    char tmpl[] = "/tmp/large_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// Fix-layer text of the workload's screen (testroms/large/main.c): values
// at column 14 of map rows 10 (pass), 11 (slice), 13 (sum), 15 (late slices).
std::string screen_value(const Picture& p, int row, int digits) {
    const std::vector<uint16_t> words = PAL_FIX_WHITE;
    std::vector<uint32_t> ink;
    for (int i = 1; i <= 3; ++i) ink.push_back(screen_colour(words[i]));
    return picture_read_text(p, 14, row, digits, ink);
}

TEST(LargeWorkload, TranslationIsSizedLikeTheGame) {
    if (!have_roms()) GTEST_SKIP() << "large workload not built";
    const ShellOutcome r1 = run(LARGE_ROUND1_PATH, "--frames 1"), r2 = run(LARGE_PATH, "--frames 1");
    ASSERT_EQ(r1.exit_code, 0) << r1.output;
    ASSERT_EQ(r2.exit_code, 0) << r2.output;
    // The game: 12,106 entry points, taken with every address its miss
    // file listed; from the places control flow enters, the workload's
    // round 2 has some 6,500 (where it had 24,000 with every address).
    // Round 1 reaches a small part of the code, the miss file the rest.
    EXPECT_GE(entry_points(r2.output), 6000u) << r2.output;
    EXPECT_GT(entry_points(r1.output), 0u) << r1.output;
    EXPECT_LT(entry_points(r1.output) * 3, entry_points(r2.output)) << r1.output << r2.output;
}

TEST(LargeWorkload, VerifyFindsNoMismatch) {
    if (!have_roms()) GTEST_SKIP() << "large workload not built";
    const ShellOutcome r = run(LARGE_PATH, "--verify --frames " + std::to_string(LARGE_MISS_FRAMES));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(" blocks checked, 0 mismatches"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[verify] 0 blocks checked"), std::string::npos) << r.output;
}

TEST(LargeWorkload, TranslatedRunDrawsWhatTheInterpreterDraws) {
    if (!have_roms()) GTEST_SKIP() << "large workload not built";
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    // Early in the first pass, two frames a pass apart, and the last frame.
    const int frames[] = {90, 150, 150 + LARGE_SLICES, LARGE_MISS_FRAMES - 1};
    std::string shots[2];
    for (int mode = 0; mode < 2; mode++)
        for (int f : frames)
            shots[mode] += " --screenshot " + std::to_string(f) + ":" + q(dir + (mode ? "/i" : "/n") + std::to_string(f) + ".png");
    const std::string env = "LD_PRELOAD=" + q(FIXED_CLOCK) + " TZ=UTC ";
    const std::string length = " --frames " + std::to_string(LARGE_MISS_FRAMES);
    const ShellOutcome native = run(LARGE_PATH, length + shots[0], env);
    const ShellOutcome interp = run(LARGE_PATH, "--interp" + length + shots[1], env);
    ASSERT_EQ(native.exit_code, 0) << native.output;
    ASSERT_EQ(interp.exit_code, 0) << interp.output;
    std::vector<Picture> seen;
    for (int f : frames) {
        Picture n, i;
        ASSERT_TRUE(picture_load(dir + "/n" + std::to_string(f) + ".png", n)) << f;
        ASSERT_TRUE(picture_load(dir + "/i" + std::to_string(f) + ".png", i)) << f;
        ASSERT_EQ(n.px.size(), i.px.size());
        size_t differ = 0;
        for (size_t k = 0; k < n.px.size(); k++) differ += n.px[k] != i.px[k];
        EXPECT_EQ(differ, 0u) << "frame " << f << ": " << differ << " pixels differ";
        // No slice ran late, in either mode: the pictures depend on the
        // frame alone.
        EXPECT_EQ(screen_value(n, 15, 4), "0000") << "frame " << f;
        seen.push_back(n);
    }
    // The work shows: the same slice a pass apart gives another sum, and
    // the passes advance.
    EXPECT_EQ(screen_value(seen[1], 11, 4), screen_value(seen[2], 11, 4));
    EXPECT_NE(screen_value(seen[1], 13, 8), screen_value(seen[2], 13, 8));
    EXPECT_NE(screen_value(seen[1], 10, 4), screen_value(seen[2], 10, 4));
    EXPECT_EQ(screen_value(seen[3], 13, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos)
        << screen_value(seen[3], 13, 8);
    std::filesystem::remove_all(dir);
}

// The run that wrote the build's miss file, again on round 2: every entry
// it meets is translated, so nothing is interpreted and nothing is missed.
TEST(LargeWorkload, RoundTwoRunsTheMissRunAllNative) {
    if (!have_roms()) GTEST_SKIP() << "large workload not built";
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string misses = dir + "/misses.txt";
    const ShellOutcome r = run(LARGE_PATH, "--frames " + std::to_string(LARGE_MISS_FRAMES) + " --dump-misses " + q(misses));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("interpreted instructions 0 (100.00% native), 0 uncovered entry points"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[exec] 0 new entry points"), std::string::npos) << r.output;
    std::ifstream in(misses);
    std::string line;
    EXPECT_FALSE(std::getline(in, line)) << "first new entry point " << line;
    // Round 1 over the same frames interprets much of the program.
    const ShellOutcome r1 = run(LARGE_ROUND1_PATH, "--frames " + std::to_string(LARGE_MISS_FRAMES));
    ASSERT_EQ(r1.exit_code, 0) << r1.output;
    EXPECT_EQ(r1.output.find("interpreted instructions 0 "), std::string::npos) << r1.output;
    std::filesystem::remove_all(dir);
}

}  // namespace
