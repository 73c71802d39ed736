// The interpreter hand-over in one call per run against the reference that
// makes one call per instruction. The translated demo plays its scripted
// run with three quarters of its program's entry points left out of the table,
// so control crosses between routines and the interpreter tens of
// thousands of times a second, with interrupts, raster reads, sound
// commands and bank switches in between. Both runs must write the same
// miss file, exit report (statistics and NG_PROFILE), screenshots and WAV
// file, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generated/demo/game.h"
#include "runtime/exec.h"
#include "runtime/machine.h"
#include "runtime/sysio.h"
#include "tests/file_helpers.h"
#include "tests/host/temp_dir.h"

namespace {

// Every entry point of the system ROM and a scattered quarter of the program's.
std::vector<EntryPoint> partial_table() {
    std::vector<EntryPoint> rows;
    for (uint64_t i = 0; i < entry_count; ++i) {
        const uint32_t pc = static_cast<uint32_t>(entry_table[i].guest_pc);
        const bool sysrom = (pc & 0xF00000) == 0xC00000;
        if (sysrom || ((pc >> 1) * 2654435761u) >> 30 == 0) rows.push_back(entry_table[i]);
    }
    return rows;
}

struct Outputs {
    int status;
    std::string report, misses, wav;
    std::vector<std::string> shots;
};

Outputs run_demo(bool one_by_one, const std::string& dir) {
    const std::string wav = dir + "/run.wav", misses = dir + "/misses.txt", report = dir + "/stderr.txt";
    const std::vector<int> shot_frames = {59, 299, 599, 899, 1199};
    std::vector<std::string> args = {"demo", "--rom-path", DEMO_ROM_DIR, "--headless", "--frames", "1200",
                                     "--input", DEMO_SCRIPT, "--wav", wav, "--dump-misses", misses};
    for (int f : shot_frames) {
        args.push_back("--screenshot");
        args.push_back(std::to_string(f) + ":" + dir + "/shot" + std::to_string(f) + ".png");
    }
    Outputs out;
    out.status = in_child([&] {
        if (!std::freopen(report.c_str(), "w", stderr)) return 99;
        setenv("NG_PROFILE", "1", 1);
        rtc_fix_time(0x231114221320ull);   // both runs draw the same calendar clock
        exec_set_single_step(one_by_one ? 1 : 0);
        const std::vector<EntryPoint> rows = partial_table();
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        const int status = runtime_main(static_cast<int>(argv.size()), argv.data(), &demo_game, rows.data(),
                                        rows.size());
        std::fflush(stderr);
        return status;
    });
    // The report names the outputs; the two runs write to different places.
    out.report = read_text(report);
    for (size_t at; (at = out.report.find(dir)) != std::string::npos;) out.report.replace(at, dir.size(), "DIR");
    out.misses = read_text(misses);
    out.wav = read_text(wav);
    for (int f : shot_frames) out.shots.push_back(read_text(dir + "/shot" + std::to_string(f) + ".png"));
    return out;
}

TEST(Handover, OneCallPerRunMatchesOneCallPerInstruction) {
    if (read_text(std::string(DEMO_ROM_DIR) + "/demo-p1.p1").empty())
        GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
    const Outputs fast = run_demo(false, make_temp_dir());
    const Outputs reference = run_demo(true, make_temp_dir());
    ASSERT_EQ(fast.status, 0) << fast.report;
    ASSERT_EQ(reference.status, 0) << reference.report;

    // The run must really cross over: both sides did work, and misses were met.
    EXPECT_NE(fast.report.find("[profile]"), std::string::npos) << fast.report;
    EXPECT_EQ(fast.report.find("native blocks 0,"), std::string::npos) << fast.report;
    EXPECT_EQ(fast.report.find("interpreted instructions 0 "), std::string::npos) << fast.report;
    EXPECT_GT(fast.misses.size(), 100u * 7) << "at least a hundred interpreted entry points";

    EXPECT_EQ(fast.report, reference.report);
    EXPECT_EQ(fast.misses, reference.misses);
    EXPECT_TRUE(fast.wav == reference.wav) << "the WAV files differ (" << fast.wav.size() << " and "
                                           << reference.wav.size() << " bytes)";
    EXPECT_GT(fast.wav.size(), 44u);
    for (size_t k = 0; k < fast.shots.size(); ++k) {
        EXPECT_FALSE(fast.shots[k].empty()) << "screenshot " << k;
        EXPECT_TRUE(fast.shots[k] == reference.shots[k]) << "screenshot " << k << " differs";
    }
}

}  // namespace
