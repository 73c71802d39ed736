// The translated demo against the interpreter: the verifier replays every
// recompiled block of a scripted run and finds no difference, and mixed
// mode draws exactly the pictures --interp draws at the same frames (with
// the calendar clock fixed, since both runs read the host's time).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/demo/picture.h"

namespace {

bool have_roms() { return std::ifstream(std::string(DEMO_ROM_DIR) + "/demo-p1.p1").good(); }

std::string q(const std::string& s) { return "'" + s + "'"; }

struct DemoRunResult {
    int exit_code = -1;
    std::string output;
};

DemoRunResult run(const std::string& args, const std::string& env = "") {
    DemoRunResult r;
    std::string cmd = env + q(DEMO_PATH) + " --rom-path " + q(DEMO_ROM_DIR) + " --headless --mute --input " +
                      q(DEMO_SCRIPT) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(DemoNative, VerifyFindsNoMismatch) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    DemoRunResult r = run("--verify --frames 600");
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
    DemoRunResult mixed = run("--frames 600" + shots[0], env);
    DemoRunResult interp = run("--interp --frames 600" + shots[1], env);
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

}  // namespace
