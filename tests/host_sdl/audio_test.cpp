// The audio queue through SDL's disk driver. While the test holds the
// device lock SDL's audio thread cannot drain the queue, so queue sizes are
// exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

constexpr int kChunk = 938;   // about one frame of the chip's output

std::vector<StereoFrame> chunk()
{
    std::vector<StereoFrame> frames(kChunk);
    for (int i = 0; i < kChunk; ++i) frames[i] = {static_cast<int16_t>(1000 + i), static_cast<int16_t>(-1000 - i)};
    return frames;
}

class HostAudio : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb_running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    void TearDown() override
    {
        if (SDL_WasInit(0)) sdl_shutdown();
    }
};

TEST_F(HostAudio, QueueBand)
{
    ASSERT_EQ(sdl_open("Ember Duel", 1, 0), 0);
    SDL_AudioDeviceID dev = sdl_audio_device();
    ASSERT_NE(dev, 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(dev), SDL_AUDIO_PAUSED);   // opened paused

    std::vector<StereoFrame> frames = chunk();
    const uint32_t bytes = kChunk * 4;
    std::vector<uint8_t> filler(40000, 0x55);
    struct Case {
        uint32_t before, after;
    };
    // The first case drops its chunk: the device is not even unpaused.
    const Case cases[] = {
        {26641, 26641},                  // above the band: dropped
        {0, 6660 + bytes},               // empty: 6,660 bytes of silence first
        {6656, 6660 + bytes},            // 4 bytes of silence
        {6657, 6657 + bytes},            // shortfall 3, cut to 0
        {6659, 6659 + bytes},
        {6660, 6660 + bytes},            // at the floor: the chunk alone
        {20000, 20000 + bytes},
        {26640, 26640 + bytes},          // at the ceiling: still queued, whatever size that makes
        {26641, 26641},
        {40000, 40000},
    };
    for (const Case& c : cases) {
        SDL_LockAudioDevice(dev);
        SDL_ClearQueuedAudio(dev);
        if (c.before) {
            EXPECT_EQ(SDL_QueueAudio(dev, filler.data(), c.before), 0);
        }
        sdl_queue_audio(frames.data(), kChunk);
        EXPECT_EQ(SDL_GetQueuedAudioSize(dev), c.after) << "queued before: " << c.before;
        SDL_UnlockAudioDevice(dev);
        SDL_AudioStatus want = &c == &cases[0] ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
        EXPECT_EQ(SDL_GetAudioDeviceStatus(dev), want) << "queued before: " << c.before;
    }
}

// What reaches the device: the silence pre-fill, then the samples byte for
// byte (the device was opened in the board's format, so nothing converted).
TEST_F(HostAudio, DeviceReceivesSilenceThenTheSamples)
{
    ASSERT_EQ(sdl_open("Ember Duel", 1, 0), 0);
    SDL_AudioDeviceID dev = sdl_audio_device();
    ASSERT_NE(dev, 0u);
    std::vector<StereoFrame> frames = chunk();
    sdl_queue_audio(frames.data(), kChunk);
    for (int i = 0; i < 500 && SDL_GetQueuedAudioSize(dev) > 0; ++i) SDL_Delay(10);
    ASSERT_EQ(SDL_GetQueuedAudioSize(dev), 0u);
    SDL_Delay(100);   // the last buffer the driver took is written after the queue empties
    sdl_shutdown();   // closes the file

    std::ifstream in(xvfb_audio_file(), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t* samples = reinterpret_cast<const uint8_t*>(frames.data());
    auto at = std::search(file.begin(), file.end(), samples, samples + kChunk * 4);
    ASSERT_NE(at, file.end()) << "samples not found in " << file.size() << " bytes";
    size_t offset = at - file.begin();
    ASSERT_GE(offset, 6660u);
    EXPECT_TRUE(std::all_of(at - 6660, at, [](uint8_t b) { return b == 0; }));
}

TEST_F(HostAudio, HostAudioOutQueuesWhenNotMuted)
{
    ASSERT_EQ(host_open("Ember Duel", 1, 0, 0, nullptr), 0);
    SDL_AudioDeviceID dev = sdl_audio_device();
    ASSERT_NE(dev, 0u);
    std::vector<StereoFrame> frames = chunk();
    SDL_LockAudioDevice(dev);
    SDL_ClearQueuedAudio(dev);
    host_audio_out(frames.data(), kChunk);
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev), 6660u + kChunk * 4);
    SDL_UnlockAudioDevice(dev);
    host_close();
}

TEST_F(HostAudio, NoSoundDeviceIsAWarningAndTheRunGoesOn)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    int rc = sdl_open("Ember Duel", 1, 0);
    std::string err = testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(err.rfind("warning: no sound: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(sdl_audio_device(), 0u);
    std::vector<StereoFrame> frames = chunk();
    sdl_queue_audio(frames.data(), kChunk);
    InputState input = {};
    EXPECT_TRUE(sdl_frame(nullptr, &input));
}

}  // namespace
