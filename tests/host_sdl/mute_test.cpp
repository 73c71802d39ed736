// "--mute" in a windowed run: nothing is queued and the device stays
// paused, while the WAV file still gets every sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/output.h"
#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

// Runs three muted frames through the host with a WAV open, checks SDL's queue after each push,
// then closes the host and reads the file back byte by byte.
TEST(HostMute, WindowedRunQueuesNothingButWritesTheWav)
{
    if (!xvfb_running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    std::string wav = std::string(HOST_SDL_OUT_DIR) + "/muted-" + std::to_string(getpid()) + ".wav";
    ASSERT_EQ(host_open("Ember Duel", 1, 0, 0, nullptr), 0);
    host_mute();
    ASSERT_EQ(wav_open(wav.c_str()), 0);
    SDL_AudioDeviceID dev = sdl_audio_device();
    // SDL reports an empty queue for an unknown device too, so without a real device the checks
    // below would prove nothing.
    ASSERT_NE(dev, 0u);

    // Left and right differ in sign, so swapped channels show in the file.
    std::vector<StereoFrame> frames(938, StereoFrame{1234, -1234});
    InputState input = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(host_frame(nullptr, &input));
        host_audio_out(frames.data(), static_cast<int>(frames.size()));
        EXPECT_EQ(SDL_GetQueuedAudioSize(dev), 0u);
    }
    EXPECT_EQ(SDL_GetAudioDeviceStatus(dev), SDL_AUDIO_PAUSED);
    host_close();

    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(wav.c_str());
    // The header takes 44 bytes and the samples 3 * 938 * 4 = 11256, so 11300 in all; the indexing
    // below relies on this size.
    ASSERT_EQ(file.size(), 44u + 3 * 938 * 4);
    uint32_t data_size = file[40] | file[41] << 8 | file[42] << 16 | uint32_t(file[43]) << 24;
    EXPECT_EQ(data_size, 3u * 938 * 4);
    EXPECT_EQ(int16_t(file[44] | file[45] << 8), 1234);
    EXPECT_EQ(int16_t(file[46] | file[47] << 8), -1234);
}

}  // namespace
