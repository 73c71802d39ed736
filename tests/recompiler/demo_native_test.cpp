// The translated demo against the interpreter: the verifier replays every
// recompiled block of a scripted run and finds no difference, and mixed
// mode draws exactly the pictures --interp draws at the same frames (with
// the calendar clock fixed, since both runs read the host's time).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/demo/picture.h"
#include "tests/run_program.h"

namespace {

bool have_roms() { return std::ifstream(std::string(DEMO_ROM_DIR) + "/demo-p1.p1").good(); }

std::string q(const std::string& s) { return "'" + s + "'"; }

ShellOutcome run(const std::string& args, const std::string& env = "", const std::string& rom_dir = DEMO_ROM_DIR) {
    return run_shell(env + q(DEMO_PATH) + " --rom-path " + q(rom_dir) + " --headless --mute --input " + q(DEMO_SCRIPT) +
                     " " + args + " 2>&1");
}

TEST(DemoNative, VerifyFindsNoMismatch) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    ShellOutcome r = run("--verify --frames 600");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find(": 0 recompiled entry points"), std::string::npos) << "the demo was not translated";
    EXPECT_NE(r.output.find(" blocks checked, 0 mismatches"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[verify] 0 blocks checked"), std::string::npos) << r.output;
}

TEST(DemoNative, MixedModeDrawsWhatTheInterpreterDraws) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    char tmpl[] = "/tmp/demo_native_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const int frames[] = {60, 200, 350, 500, 599};
    std::string shots[2];
    for (int mode = 0; mode < 2; mode++)
        for (int f : frames)
            shots[mode] += " --screenshot " + std::to_string(f) + ":" + q(dir + (mode ? "/i" : "/m") + std::to_string(f) + ".png");
    const std::string env = "LD_PRELOAD=" + q(FIXED_CLOCK) + " TZ=UTC ";
    ShellOutcome mixed = run("--frames 600" + shots[0], env);
    ShellOutcome interp = run("--interp --frames 600" + shots[1], env);
    ASSERT_EQ(mixed.exit_code, 0) << mixed.output;
    ASSERT_EQ(interp.exit_code, 0) << interp.output;
    EXPECT_EQ(mixed.output.find("native instructions 0,"), std::string::npos) << mixed.output;
    for (int f : frames) {
        Picture m, i;
        ASSERT_TRUE(picture_load(dir + "/m" + std::to_string(f) + ".png", m)) << f;
        ASSERT_TRUE(picture_load(dir + "/i" + std::to_string(f) + ".png", i)) << f;
        ASSERT_EQ(m.px.size(), i.px.size());
        size_t differ = 0;
        for (size_t k = 0; k < m.px.size(); k++) differ += m.px[k] != i.px[k];
        EXPECT_EQ(differ, 0u) << "frame " << f << ": " << differ << " pixels differ";
    }
    if (std::system(("rm -rf " + q(dir)).c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// A ROM set whose files are not the ones translated: the region they fill
// runs in the interpreter after one warning line, the other stays native,
// and the run is right. The system ROM case is the --bios swap: its boot
// code paints the backdrop with an immediate, which the copy here changes;
// a stale routine would still paint the translated colour.
std::string copy_rom_set(const std::string& tag) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("demo_stale_" + tag + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(DEMO_ROM_DIR)) fs::copy_file(e.path(), dir / e.path().filename());
    return dir.string();
}

// Replaces the first occurrence of `from` in the file by `to`.
bool patch_file(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bytes.find(from);
    if (at == std::string::npos) return false;
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

size_t entry_points(const std::string& output) {
    const size_t at = output.find("[trelmor] demo: ");
    return at == std::string::npos ? 0 : std::strtoul(output.c_str() + at + 16, nullptr, 10);
}

TEST(DemoStaleCode, OtherSystemRomRunsInTheInterpreter) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    const std::string dir = copy_rom_set("sys");
    // move.w #$1014,$401FFE (the boot screen's deep blue backdrop) in the
    // file's swapped byte order; the copy paints it red, $0F00.
    const std::string blue("\xFC\x33\x14\x10\x40\x00\xFE\x1F", 8), red("\xFC\x33\x00\x0F\x40\x00\xFE\x1F", 8);
    ASSERT_TRUE(patch_file(dir + "/sp-s2.sp1", blue, red));
    const ShellOutcome full = run("--frames 1");
    const ShellOutcome r = run("--verify --frames 40 --screenshot 30:" + q(dir + "/boot.png"), "", dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("warning: the system ROM sp-s2.sp1 is not the one this build was translated from"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("program ROM"), std::string::npos) << r.output;
    // The program ROM's rows alone.
    EXPECT_GT(entry_points(r.output), 0u) << r.output;
    EXPECT_LT(entry_points(r.output), entry_points(full.output)) << r.output;
    EXPECT_NE(r.output.find(" blocks checked, 0 mismatches"), std::string::npos) << r.output;
    Picture boot;
    ASSERT_TRUE(picture_load(dir + "/boot.png", boot));
    size_t red_px = 0, blue_px = 0;
    for (uint32_t c : boot.px) {
        red_px += c == screen_colour(0x0F00);
        blue_px += c == screen_colour(0x1014);
    }
    EXPECT_GT(red_px, boot.px.size() / 2) << "the boot code ran from the translated system ROM";
    EXPECT_EQ(blue_px, 0u);
    std::filesystem::remove_all(dir);
}

TEST(DemoStaleCode, OtherProgramRomRunsInTheInterpreter) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    const std::string dir = copy_rom_set("prom");
    {
        // The last byte of the fixed program ROM holds no code or data.
        std::fstream f(dir + "/demo-p1.p1", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(0xFFFFF);
        f.put('\x5A');
        ASSERT_TRUE(f.good());
    }
    const std::string shots_same = " --screenshot 120:" + q(dir + "/a.png") + " --screenshot 350:" + q(dir + "/b.png");
    const std::string shots_other = " --screenshot 120:" + q(dir + "/c.png") + " --screenshot 350:" + q(dir + "/d.png");
    const std::string env = "LD_PRELOAD=" + q(FIXED_CLOCK) + " TZ=UTC ";
    const ShellOutcome same = run("--frames 360" + shots_same, env);
    const ShellOutcome r = run("--verify --frames 360" + shots_other, env, dir);
    ASSERT_EQ(same.exit_code, 0) << same.output;
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("warning: the program ROM is not the one this build was translated from"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("system ROM"), std::string::npos) << r.output;
    EXPECT_GT(entry_points(r.output), 0u) << r.output;
    EXPECT_LT(entry_points(r.output), entry_points(same.output)) << r.output;
    // The game's own code interpreted, the system ROM's still native.
    EXPECT_EQ(r.output.find("interpreted instructions 0 "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("native instructions 0,"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" blocks checked, 0 mismatches"), std::string::npos) << r.output;
    for (const char* pair : {"ac", "bd"}) {
        Picture x, y;
        ASSERT_TRUE(picture_load(dir + "/" + pair[0] + ".png", x));
        ASSERT_TRUE(picture_load(dir + "/" + pair[1] + ".png", y));
        EXPECT_EQ(x.px, y.px) << pair;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
