// The built program, interpreter only and headless, on a synthetic ROM set
// laid out as the game description expects, whose system ROM holds the
// guest program of tests/runtime/exec_guest_program.h. The program's work
// RAM results are checked in-process by the runtime tests; here the whole
// start-up, 60 frames from reset and the shut-down must succeed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/exec_guest_program.h"

namespace fs = std::filesystem;

namespace {

// ROM files hold little-endian words; the loader swaps them into guest order.
void write_swapped(const fs::path& path, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(data, data + size);
    for (size_t i = 0; i + 1 < size; i += 2) std::swap(out[i], out[i + 1]);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

void write_zeros(const fs::path& path, size_t size) {
    std::vector<char> zeros(size, 0);
    std::ofstream(path, std::ios::binary).write(zeros.data(), zeros.size());
}

class EmberdueRun : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        char tmpl[] = "/tmp/emberdue_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const std::vector<uint8_t> prom = guest::make_prom();
        const std::vector<uint8_t> sysrom = guest::make_sysrom();
        write_swapped(dir / "418-p1.p1", prom.data(), 0x100000);
        write_swapped(dir / "418-p2.sp2", prom.data() + 0x100000, 0x200000);
        write_swapped(dir / "sp-s2.sp1", sysrom.data(), sysrom.size());
        for (int i = 1; i <= 6; ++i) write_zeros(dir / ("418-c" + std::to_string(i) + ".c" + std::to_string(i)), 0x1000);
        write_zeros(dir / "418-s1.s1", 0x20000);
        write_zeros(dir / "418-m1.m1", 0x20000);
        write_zeros(dir / "418-v1.v1", 0x10000);
        write_zeros(dir / "418-v2.v2", 0x10000);
        write_zeros(dir / "sfix.sfix", 0x20000);
        write_zeros(dir / "sm1.sm1", 0x20000);
        write_zeros(dir / "000-lo.lo", 0x10000);
    }

    void TearDown() override { fs::remove_all(dir); }

    // Runs the program with the given arguments; returns its exit code and
    // leaves its standard error in `err`.
    int run(const std::string& args, std::string* err) {
        const fs::path log = dir / "stderr.txt";
        const std::string cmd = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy '" + std::string(EMBERDUE_PATH) +
                                "' " + args + " >/dev/null 2>'" + log.string() + "'";
        const int status = std::system(cmd.c_str());
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        *err = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(EmberdueRun, InterpreterRunsTheSystemRomProgramForSixtyFrames) {
    std::string err;
    const int code = run("--rom-path '" + dir.string() + "' --interp --headless --frames 60", &err);
    EXPECT_EQ(code, 0) << err;
    // However many entry points the maintainer's last translation round
    // made, --interp runs none of them.
    const std::string start = "[trelmor] emberdue: ", rest = " recompiled entry points, interpreter only\n";
    const size_t at = err.find(start), digits = at == std::string::npos ? 0 : at + start.size();
    const size_t end = at == std::string::npos ? std::string::npos : err.find_first_not_of("0123456789", digits);
    ASSERT_NE(end, std::string::npos) << err;
    EXPECT_GT(end, digits) << err;
    EXPECT_EQ(err.compare(end, rest.size(), rest), 0) << err;
    EXPECT_EQ(err.find("error:"), std::string::npos) << err;
}

TEST_F(EmberdueRun, MissingSystemRomEndsWithExitCodeOne) {
    fs::remove(dir / "sp-s2.sp1");
    std::string err;
    EXPECT_EQ(run("--rom-path '" + dir.string() + "' --interp --headless --frames 1", &err), 1);
    EXPECT_NE(err.find("error: missing ROM files"), std::string::npos) << err;
}

}  // namespace
