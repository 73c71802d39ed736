// The demo run as a user runs it (headless, interpreted, 600 frames of the
// scripted input, sound traced and written to a WAV file), checked for
// what the sound board must deliver: the system ROM sees the sound program
// answer, the WAV holds one frame per 72 Z80 cycles of the run, the boot
// chime and the music are loud where they play and silent between, and
// their notes are where the sound programs put them: the chime's last
// chord C6 + G6, the music in A minor with A its strongest pitch class.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/demo/picture.h"
#include "tests/run_program.h"

namespace {

constexpr double kRate = 55555.0;
constexpr double kFrameSeconds = 202752.0 / 12000000.0;
constexpr int kFrames = 600;

struct RunOutcome {
    bool ran = false;
    int exit_code = -1;
    std::string output, dir;
    std::vector<uint8_t> wav;
    std::vector<double> left;  // samples of the left channel
    Picture boot;
};

RunOutcome& run() {
    static RunOutcome r;
    return r;
}

bool have_roms() {
    std::ifstream f(std::string(DEMO_ROM_DIR) + "/demo-m1.m1");
    return f.good();
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class DemoSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RunOutcome& r = run();
        if (r.ran || !have_roms()) return;
        r.ran = true;
        char tmpl[] = "/tmp/demo_sound_XXXXXX";
        r.dir = mkdtemp(tmpl);
        auto q = [](const std::string& s) { return "'" + s + "'"; };
        const std::string cmd = "NG_AUDIO_TRACE=1 " + q(DEMO_PATH) + " --rom-path " + q(DEMO_ROM_DIR) +
                                " --headless --interp --frames " + std::to_string(kFrames) + " --input " +
                                q(DEMO_SCRIPT) + " --wav " + q(r.dir + "/run.wav") + " --screenshot " +
                                q("40:" + r.dir + "/boot.png") + " 2>&1";
        const ShellOutcome program = run_shell(cmd);
        r.exit_code = program.exit_code;
        r.output = program.output;
        std::ifstream f(r.dir + "/run.wav", std::ios::binary);
        r.wav.assign(std::istreambuf_iterator<char>(f), {});
        if (r.wav.size() >= 44) {
            for (size_t i = 44; i + 3 < r.wav.size(); i += 4)
                r.left.push_back(static_cast<int16_t>(r.wav[i] | (r.wav[i + 1] << 8)));
        }
        picture_load(r.dir + "/boot.png", r.boot);
    }
    static void TearDownTestSuite() {
        RunOutcome& r = run();
        if (!r.dir.empty()) {
            const std::string rm = "rm -rf '" + r.dir + "'";
            if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", r.dir.c_str());
            r.dir.clear();
        }
    }
    void SetUp() override {
        if (!have_roms()) GTEST_SKIP() << "demo ROM set not built (cross tools missing)";
        ASSERT_EQ(run().exit_code, 0) << run().output;
        ASSERT_GT(run().left.size(), 1000u);
    }

    // The frame of the first trace line matching the pattern (one group:
    // the frame number), or -1.
    static long trace_frame(const std::string& pattern) {
        std::smatch m;
        if (!std::regex_search(run().output, m, std::regex(pattern))) return -1;
        return std::stol(m[1]);
    }
    // Samples of the left channel between two times, in seconds.
    static std::vector<double> window(double from, double to) {
        const std::vector<double>& l = run().left;
        size_t a = static_cast<size_t>(std::max(0.0, from) * kRate), b = static_cast<size_t>(to * kRate);
        if (b > l.size()) b = l.size();
        if (a > b) a = b;
        return std::vector<double>(l.begin() + a, l.begin() + b);
    }
    static double rms(const std::vector<double>& s) {
        double mean = 0, sum = 0;
        for (double x : s) mean += x;
        mean /= s.empty() ? 1 : s.size();
        for (double x : s) sum += (x - mean) * (x - mean);
        return s.empty() ? 0 : std::sqrt(sum / s.size());
    }
    // Power of each semitone from C2 (note 24) to B7 (note 95) in a
    // Hann-windowed stretch: Goertzel at the equal-tempered pitches.
    static std::vector<double> semitones(std::vector<double> s) {
        double mean = 0;
        for (double x : s) mean += x;
        mean /= s.empty() ? 1 : s.size();
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = (s[i] - mean) * (0.5 - 0.5 * std::cos(2 * M_PI * i / (s.size() - 1)));
        std::vector<double> power(96, 0.0);
        for (int note = 24; note < 96; ++note) {
            const double k = 2 * std::cos(2 * M_PI * 16.3516 * std::pow(2.0, note / 12.0) / kRate);
            double s1 = 0, s2 = 0;
            for (double x : s) {
                const double v = x + k * s1 - s2;
                s2 = s1;
                s1 = v;
            }
            power[note] = s1 * s1 + s2 * s2 - k * s1 * s2;
        }
        return power;
    }
};

TEST_F(DemoSound, SystemRomSeesTheSoundProgramAnswer) {
    const Picture& p = run().boot;
    ASSERT_FALSE(p.px.empty());
    const std::vector<uint32_t> yellow = {screen_colour(0x7FD4)};
    EXPECT_EQ(picture_read_text(p, 15, 18, 6, yellow), "READY ");
    // The trace shows the chime command on the system sound ROM and the
    // hand-over to the cartridge's.
    EXPECT_GE(trace_frame("\\[audio\\] cmd 01 frame (\\d+) bios=1\n"), 0) << run().output;
    EXPECT_GE(trace_frame("\\[audio\\] select cart frame (\\d+)\n"), 0) << run().output;
    EXPECT_GE(trace_frame("\\[audio\\] cmd 10 frame (\\d+) bios=0\n"), 0) << run().output;
    EXPECT_GE(trace_frame("\\[audio\\] f=60 pc=[0-9A-F]{4} bios=1 banks=0F000/0E000/0C000/08000 cmd=01 rpy=FE "
                          "ring=\\d+ n=(\\d+)\n"),
              0)
        << run().output;
}

TEST_F(DemoSound, WavHoldsOneFramePer72Z80Cycles) {
    const std::vector<uint8_t>& w = run().wav;
    ASSERT_GE(w.size(), 44u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(le32(w, 24), 55555u);
    EXPECT_EQ(w[22], 2);
    EXPECT_EQ(w[34], 16);
    EXPECT_EQ(le32(w, 40), w.size() - 44);
    // 600 frames of 202,752 68000 cycles: 563,200 chip frames.
    const long frames = static_cast<long>((w.size() - 44) / 4);
    EXPECT_NEAR(frames, 563200, 939);
}

TEST_F(DemoSound, LoudWhereItPlaysSilentBetween) {
    const long chime = trace_frame("\\[audio\\] cmd 01 frame (\\d+) bios=1\n");
    const long handover = trace_frame("\\[audio\\] select cart frame (\\d+)\n");
    const long music = trace_frame("\\[audio\\] cmd 10 frame (\\d+) bios=0\n");
    ASSERT_TRUE(chime >= 0 && handover > chime && music > handover + 30) << run().output;
    EXPECT_LT(rms(window(0, chime * kFrameSeconds)), 10.0) << "noise before the chime";
    EXPECT_GT(rms(window(chime * kFrameSeconds, (chime + 40) * kFrameSeconds)), 1000.0) << "no chime";
    // The cartridge's driver starts silent: the switch reset the chip.
    EXPECT_LT(rms(window((handover + 6) * kFrameSeconds, (music - 1) * kFrameSeconds)), 10.0);
    EXPECT_GT(rms(window((music + 6) * kFrameSeconds, (music + 120) * kFrameSeconds)), 2000.0) << "no music";
}

TEST_F(DemoSound, ChimeEndsOnCAndG) {
    const long chime = trace_frame("\\[audio\\] cmd 01 frame (\\d+) bios=1\n");
    ASSERT_GE(chime, 0);
    // Four notes 6 ticks (0.1 s) apart; the last, C6 with G6 over it, holds.
    const double t = chime * kFrameSeconds;
    std::vector<double> p = semitones(window(t + 0.40, t + 0.80));
    std::vector<int> order(96);
    for (int i = 0; i < 96; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return p[a] > p[b]; });
    const int c6 = 72, g6 = 79;
    EXPECT_TRUE((order[0] == c6 && order[1] == g6) || (order[0] == g6 && order[1] == c6))
        << "strongest notes " << order[0] << ", " << order[1];
    EXPECT_GT(p[c6], 100 * p[c6 + 1]);  // no C#6: the pitch is right, not smeared
    EXPECT_GT(p[g6], 100 * p[g6 - 1]);
}

TEST_F(DemoSound, MusicIsInAMinor) {
    const long music = trace_frame("\\[audio\\] cmd 10 frame (\\d+) bios=0\n");
    ASSERT_GE(music, 0);
    // Until the script's first coin (its blip is an A#), music alone.
    const double t = music * kFrameSeconds;
    std::vector<double> p = semitones(window(t + 0.1, t + 2.2));
    double pitch_class[12] = {};
    for (int note = 24; note < 96; ++note) pitch_class[note % 12] += p[note];
    const int a = 9;
    for (int pc = 0; pc < 12; ++pc) {
        if (pc == a) continue;
        EXPECT_GT(pitch_class[a], pitch_class[pc]) << "pitch class " << pc;
    }
    // A natural minor has no C#, D#, F#, G# or A#: what little there is
    // comes from the FM voices' overtones.
    const double out = pitch_class[1] + pitch_class[3] + pitch_class[6] + pitch_class[8] + pitch_class[10];
    double in = 0;
    for (int pc : {0, 2, 4, 5, 7, 9, 11}) in += pitch_class[pc];
    EXPECT_GT(in, 4 * out);
}

}  // namespace
