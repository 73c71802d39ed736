// The audio queue against a real sound server: a private PulseAudio with a
// null sink at the board's rate (so nothing is resampled and the samples
// arrive byte for byte), recorded from the sink's monitor. A server may take
// nothing for a second or two after a device is opened, which is when a game
// makes its first sound; a null sink does so at random, so the test holds
// the sink suspended for a second to make it happen every time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

constexpr int kChunk = 938;

// Starts `argv` with standard output (and error, unless `err` is given) to
// `out`; the child dies with the test process.
pid_t spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err = "")
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int efd = err.empty() ? fd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1);
    if (efd >= 0) dup2(efd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

off_t file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The recording with every all-zero frame taken out: what the server was
// given, less the silence an underrun of a busy machine may put in between.
std::vector<StereoFrame> sounding_frames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<StereoFrame> frames;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        StereoFrame f;
        std::copy_n(bytes.data() + i, 4, reinterpret_cast<char*>(&f));
        if (f.left || f.right) frames.push_back(f);
    }
    return frames;
}

bool same(const StereoFrame& a, const StereoFrame& b) { return a.left == b.left && a.right == b.right; }

class PulseAudioServer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb_running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
        if (!on_path("pulseaudio") || !on_path("parec") || !on_path("pactl"))
            GTEST_SKIP() << "pulseaudio, parec or pactl is not installed (scripts/setup.sh installs them)";
        dir_ = std::string(HOST_SDL_OUT_DIR) + "/pulse-" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0700);
        const std::string socket = dir_ + "/native";
        unlink(socket.c_str());
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        server_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disallow-exit", "--disable-shm=yes", "-L",
                         "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                         "module-null-sink sink_name=board rate=55555 channels=2"},
                        dir_ + "/server.log");
        for (int i = 0; i < 1000 && access(socket.c_str(), F_OK) != 0; ++i) SDL_Delay(10);
        ASSERT_EQ(access(socket.c_str(), F_OK), 0) << "pulseaudio did not start; see " << dir_ << "/server.log";
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);

        recording_ = dir_ + "/monitor.raw";
        recorder_ = spawn({"parec", "-d", "board.monitor", "--format=s16le", "--rate=55555", "--channels=2",
                           "--latency-msec=10"},
                          recording_, dir_ + "/parec.log");
        // The idle sink's monitor delivers silence: once the file grows, the
        // recording runs.
        for (int i = 0; i < 1000 && file_size(recording_) <= 0; ++i) SDL_Delay(10);
        ASSERT_GT(file_size(recording_), 0) << "parec did not record; see " << dir_ << "/parec.log";
    }
    // Suspends the sink now and resumes it after `ms`, from a child.
    void suspend_sink_for(int ms)
    {
        pid_t pid = spawn({"pactl", "suspend-sink", "board", "1"}, dir_ + "/pactl.log");
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_EQ(status, 0) << "pactl could not suspend the sink; see " << dir_ << "/pactl.log";
        const std::string resume = "sleep " + std::to_string(ms / 1000.0) + " && exec pactl suspend-sink board 0";
        resumer_ = spawn({"sh", "-c", resume}, dir_ + "/resume.log");
    }
    void TearDown() override
    {
        if (SDL_WasInit(0)) sdl_shutdown();
        if (resumer_ > 0) waitpid(resumer_, nullptr, 0);
        stop(recorder_);
        stop(server_);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // A failure keeps the recording and the logs to look at.
        if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::string dir_;
    std::string recording_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
    pid_t resumer_ = -1;
};

// A device that starts a second late: the first sound, queued whole
// before the device takes anything, must reach the server whole; then the
// frame loop's pacing waits for the device, and once it plays the queue
// stays inside the band. (The first sound goes in without the pacing, which
// would hold it back until the device plays: after that, a server starved
// by a busy machine lets the band's drop rule lose sound, on purpose.)
TEST_F(PulseAudioServer, FirstSoundReachesTheServerWhole)
{
    suspend_sink_for(1000);
    ASSERT_EQ(sdl_open("Ember Duel", 1, 0), 0);
    SDL_AudioDeviceID dev = sdl_audio_device();
    ASSERT_NE(dev, 0u) << "SDL could not open the server's device";
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "pulseaudio");

    const int kFirst = 24, kLater = 40;
    std::vector<StereoFrame> first;
    std::vector<StereoFrame> later;
    uint32_t seed = 1;
    auto next = [&seed]() -> int16_t {
        seed = seed * 1103515245 + 12345;
        return static_cast<int16_t>((static_cast<int>((seed >> 16) % 16000) - 8000) | 1);   // never 0
    };
    for (int i = 0; i < kFirst * kChunk; ++i) first.push_back({next(), next()});
    for (int i = 0; i < kLater * kChunk; ++i) later.push_back({next(), next()});

    for (int n = 0; n < kFirst; ++n) sdl_queue_audio(&first[n * kChunk], kChunk);
    EXPECT_FALSE(sdl_audio_playing()) << "the sink was to be suspended";
    EXPECT_GT(SDL_GetQueuedAudioSize(dev), kAudioQueueHigh);

    uint32_t worst_after_start = 0;
    InputState input = {};
    for (int n = 0; n < kLater; ++n) {
        ASSERT_TRUE(sdl_frame(nullptr, &input));
        const bool playing = sdl_audio_playing();
        sdl_queue_audio(&later[n * kChunk], kChunk);
        if (playing) worst_after_start = std::max(worst_after_start, SDL_GetQueuedAudioSize(dev));
    }
    EXPECT_TRUE(sdl_audio_playing()) << "the server never took anything";
    EXPECT_LE(worst_after_start, kAudioQueueHigh + kChunk * 4) << "latency above the band once playing";
    for (int i = 0; i < 500 && SDL_GetQueuedAudioSize(dev) > 0; ++i) SDL_Delay(10);
    SDL_Delay(300);   // what the device took reaches the monitor
    sdl_shutdown();
    stop(recorder_);
    recorder_ = -1;

    // Piece by piece: a server that itself misses its turn on a busy
    // machine skips a few frames to stay on time, and that is not ours to
    // test. What the queue used to lose was whole chunks of the first sound.
    std::vector<StereoFrame> heard = sounding_frames(recording_);
    const int kPiece = 128;
    int missing = 0;
    for (size_t i = 0; i + kPiece <= first.size(); i += kPiece) {
        if (std::search(heard.begin(), heard.end(), first.begin() + i, first.begin() + i + kPiece, same) == heard.end())
            ++missing;
    }
    EXPECT_LE(missing, 2) << "of " << first.size() / kPiece << " pieces of the first sound, " << missing
                          << " did not reach the server";
}

}  // namespace
