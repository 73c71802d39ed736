// Headless runs: no SDL function is reached, input is never written, and
// the recording pipe and the WAV file still work.
//
// This binary defines the SDL entry points through which every path of the
// front end passes; being in the executable, they take the place of the
// library's for the host layer, so any call shows up in the counter.
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/output.h"

namespace {
int sdl_calls = 0;
}

extern "C" {
int SDL_Init(Uint32) { return ++sdl_calls, -1; }
int SDL_InitSubSystem(Uint32) { return ++sdl_calls, -1; }
void SDL_Quit() { ++sdl_calls; }
SDL_Window* SDL_CreateWindow(const char*, int, int, int, int, Uint32) { return ++sdl_calls, nullptr; }
int SDL_PollEvent(SDL_Event*) { return ++sdl_calls, 0; }
const Uint8* SDL_GetKeyboardState(int*)
{
    static Uint8 keys[SDL_NUM_SCANCODES];
    return ++sdl_calls, keys;
}
Uint64 SDL_GetPerformanceCounter() { return ++sdl_calls, 0; }
Uint64 SDL_GetPerformanceFrequency() { return ++sdl_calls, 1000; }
void SDL_Delay(Uint32) { ++sdl_calls; }
Uint32 SDL_GetQueuedAudioSize(SDL_AudioDeviceID) { return ++sdl_calls, 0; }
int SDL_QueueAudio(SDL_AudioDeviceID, const void*, Uint32) { return ++sdl_calls, 0; }
}

namespace {

std::string out_path(const char* name) { return std::string(HOST_SDL_OUT_DIR) + "/" + name + "-" + std::to_string(getpid()); }

bool on_path(const char* program)
{
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(HostHeadless, NoSdlAndInputLeftAlone)
{
    sdl_calls = 0;
    std::string wav = out_path("headless") + ".wav";
    ASSERT_EQ(host_open("Ember Duel", 3, 1, 1, nullptr), 0);
    host_mute();
    ASSERT_EQ(wav_open(wav.c_str()), 0);
    std::vector<uint32_t> fb(kScreenWidth * kScreenHeight, 0xFF336699);
    std::vector<StereoFrame> frames(939, StereoFrame{-2, 3});
    InputState input;
    std::memset(&input, 0xA5, sizeof input);   // whatever the caller left there stays
    const int counts[] = {938, 939, 0};
    for (int count : counts) {
        EXPECT_TRUE(host_frame(fb.data(), &input));
        host_audio_out(frames.data(), count);
    }
    host_close();
    EXPECT_EQ(sdl_calls, 0);
    for (size_t i = 0; i < sizeof input; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(&input)[i], 0xA5);

    // Muted and headless, the WAV file still gets every sample.
    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(wav.c_str());
    ASSERT_EQ(file.size(), 44u + 7508);
    EXPECT_EQ(file[40] | file[41] << 8 | file[42] << 16 | file[43] << 24, 7508);
}

TEST(HostHeadless, RecordsOnePicturePerFrameWithPixels)
{
    if (!on_path("ffmpeg") || !on_path("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    sdl_calls = 0;
    std::string mp4 = out_path("headless") + ".mp4";
    ASSERT_EQ(host_open("Ember Duel", 3, 0, 1, mp4.c_str()), 0);
    std::vector<uint32_t> fb(kScreenWidth * kScreenHeight, 0xFF336699);
    InputState input = {};
    EXPECT_TRUE(host_frame(nullptr, &input));   // frame 0: nothing to record yet
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(host_frame(fb.data(), &input));
    host_close();
    EXPECT_EQ(sdl_calls, 0);

    std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height "
                      "-of csv=p=0 '" + mp4 + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    std::remove(mp4.c_str());
    EXPECT_STREQ(line, "640,448,4\n");
}

TEST(HostHeadless, RecordingThatCannotStartStopsBeforeSdl)
{
    sdl_calls = 0;
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", (std::string(HOST_SDL_OUT_DIR) + "/no-such-dir").c_str(), 1);
    testing::internal::CaptureStderr();
    int rc = host_open("Ember Duel", 3, 0, 0, "never.mp4");   // windowed: SDL would come next
    std::string err = testing::internal::GetCapturedStderr();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "error: cannot start ffmpeg for --record: No such file or directory\n");
    EXPECT_EQ(sdl_calls, 0);
}

}  // namespace
