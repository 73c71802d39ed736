// The demo's scripted 1,200 frames run twice in this program, each in a
// child process of its own so that both start from the same blank machine:
// once with the Z80 stepped through every instruction and HALT cycle, once
// with the halt cycles skipped and the rest run in z80_run. Both read the
// same fixed calendar. After every frame each run records its picture, the
// samples handed to the host and the sound side's state (Z80 registers,
// clocks, timers, RAM); the two records must agree frame for frame.
//
// host_audio_out is wrapped at link time (the frame loop calls it once per
// frame, after the frame is drawn) and so is z80_step, to count steps.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "generated/demo/game.h"
#include "runtime/machine.h"
#include "runtime/sysio.h"
#include "sound/sound_board.h"

namespace {

constexpr int kFrames = 1200;

struct FrameRecord {
    uint64_t picture;
    uint64_t samples;
    uint64_t sound_state;
    int64_t sample_count;
};

std::vector<FrameRecord> g_records;
uint64_t g_steps;

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

uint64_t sound_state_hash() {
    const z80_state& z = sound_z80;
    const uint8_t regs[] = {z.a, z.b, z.c, z.d, z.e, z.h, z.l, z.a_alt, z.b_alt, z.c_alt, z.d_alt, z.e_alt,
                            z.h_alt, z.l_alt, z.f_alt, z.i, z.r, z.im, z.ei_delay,
                            static_cast<uint8_t>(z.f.s << 7 | z.f.z << 6 | z.f.f5 << 5 | z.f.h << 4 |
                                                 z.f.f3 << 3 | z.f.pv << 2 | z.f.n << 1 | z.f.c),
                            static_cast<uint8_t>(z.iff1 | z.iff2 << 1 | z.halted << 2 | z.int_line << 3 |
                                                 z.nmi_request << 4),
                            ym_mirror.status, ym_mirror.mode};
    const uint16_t words[] = {z.pc, z.sp, z.ix, z.iy, z.wz};
    const int64_t clocks[] = {z.tstates, z80_time, samples_generated, ym_timer_a_due, ym_timer_b_due};
    uint64_t h = fnv(kFnvBasis, regs, sizeof regs);
    h = fnv(h, words, sizeof words);
    h = fnv(h, clocks, sizeof clocks);
    return fnv(h, sound_ram, sizeof sound_ram);
}

}  // namespace

// host_audio_out is a C++ function: the linker wraps it by its mangled name.
extern "C" {
void __real__Z14host_audio_outPK11StereoFramei(const StereoFrame* frames, int count);
void __wrap__Z14host_audio_outPK11StereoFramei(const StereoFrame* frames, int count) {
    FrameRecord r;
    r.picture = fnv(kFnvBasis, framebuffer, sizeof framebuffer);
    r.samples = fnv(kFnvBasis, frames, sizeof(StereoFrame) * static_cast<size_t>(count > 0 ? count : 0));
    r.sound_state = sound_state_hash();
    r.sample_count = count;
    g_records.push_back(r);
    __real__Z14host_audio_outPK11StereoFramei(frames, count);
}

void __real_z80_step(z80_state* z80);
void __wrap_z80_step(z80_state* z80) {
    ++g_steps;
    __real_z80_step(z80);
}
}

namespace {

bool have_roms() {
    std::ifstream f(std::string(DEMO_ROM_DIR) + "/demo-p1.p1");
    return f.good();
}

struct RunResult {
    bool ok = false;
    std::vector<FrameRecord> frames;
    uint64_t steps = 0;
};

// Runs the demo in a child process and reads back what it recorded.
RunResult run_demo(bool skip, const std::string& out_path) {
    RunResult result;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        rtc_fix_time(0x267315143000ull);  // Wednesday 15 July 2026, 14:30:00
        audio_set_halt_skip(skip);
        audio_set_z80_runs(skip);
        std::string rom_dir = DEMO_ROM_DIR, script = DEMO_SCRIPT, frames = std::to_string(kFrames);
        const char* args[] = {"demo", "--rom-path", rom_dir.c_str(), "--headless", "--interp", "--mute",
                              "--frames", frames.c_str(), "--input", script.c_str()};
        int argc = static_cast<int>(sizeof args / sizeof args[0]);
        const int rc = runtime_main(argc, const_cast<char**>(args), &demo_game, entry_table, entry_count);
        FILE* f = std::fopen(out_path.c_str(), "wb");
        if (!f) _exit(3);
        std::fwrite(&g_steps, sizeof g_steps, 1, f);
        std::fwrite(g_records.data(), sizeof(FrameRecord), g_records.size(), f);
        std::fclose(f);
        _exit(rc == 0 ? 0 : 2);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
    std::ifstream in(out_path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&result.steps), sizeof result.steps);
    FrameRecord r;
    while (in.read(reinterpret_cast<char*>(&r), sizeof r)) result.frames.push_back(r);
    result.ok = true;
    return result;
}

TEST(DemoIdentity, SkippedHaltsGiveTheSteppedRunFrameForFrame) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
    char tmpl[] = "/tmp/demo_identity_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const RunResult stepped = run_demo(false, dir + "/stepped.bin");
    const RunResult skipped = run_demo(true, dir + "/skipped.bin");
    std::remove((dir + "/stepped.bin").c_str());
    std::remove((dir + "/skipped.bin").c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(stepped.ok) << "the stepped run failed";
    ASSERT_TRUE(skipped.ok) << "the skipping run failed";

    ASSERT_EQ(stepped.frames.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(skipped.frames.size(), stepped.frames.size());
    int64_t samples = 0;
    for (size_t j = 0; j < stepped.frames.size(); ++j) {
        const FrameRecord& a = stepped.frames[j];
        const FrameRecord& b = skipped.frames[j];
        ASSERT_EQ(a.picture, b.picture) << "picture differs at frame " << j;
        ASSERT_EQ(a.sample_count, b.sample_count) << "sample count differs at frame " << j;
        ASSERT_EQ(a.samples, b.samples) << "samples differ at frame " << j;
        ASSERT_EQ(a.sound_state, b.sound_state) << "sound side's state differs after frame " << j;
        samples += a.sample_count;
    }
    // A frame is 938 2/3 samples: every frame handed its share over.
    EXPECT_GT(samples, int64_t{900} * kFrames);
    // Most of the Z80's steps were HALT cycles, and the skipping run took
    // them in one go.
    EXPECT_GT(stepped.steps, 50 * skipped.steps) << stepped.steps << " steps against " << skipped.steps;
}

}  // namespace
