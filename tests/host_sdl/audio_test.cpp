// The audio queue through SDL's disk driver. While the test holds the
// device lock SDL's audio thread cannot drain the queue, so queue sizes are
// exact, and a device that has not started yet is one whose lock is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

constexpr int kChunk = 938;   // about one frame of the chip's output

// Chunks told apart by `n`, none of them silent.
std::vector<StereoFrame> chunk(int n = 0)
{
    std::vector<StereoFrame> frames(kChunk);
    for (int i = 0; i < kChunk; ++i) {
        frames[i] = {static_cast<int16_t>(1000 + i + 2000 * n), static_cast<int16_t>(-1000 - i)};
    }
    return frames;
}

std::vector<uint8_t> audio_file_bytes()
{
    std::ifstream in(xvfb_audio_file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Queues a first chunk and waits until the disk driver has taken some of
// it: from then on the device plays.
void start_device()
{
    std::vector<StereoFrame> frames = chunk();
    sdl_queue_audio(frames.data(), kChunk);
    for (int i = 0; i < 200 && !sdl_audio_playing(); ++i) SDL_Delay(5);
    ASSERT_TRUE(sdl_audio_playing());
}

// Lets the device play out its queue, then closes it so the file is whole.
void drain_and_shut_down(SDL_AudioDeviceID dev)
{
    for (int i = 0; i < 500 && SDL_GetQueuedAudioSize(dev) > 0; ++i) SDL_Delay(10);
    ASSERT_EQ(SDL_GetQueuedAudioSize(dev), 0u);
    SDL_Delay(100);   // the last buffer the driver took is written after the queue empties
    sdl_shutdown();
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
    void open()
    {
        ASSERT_EQ(sdl_open("Ember Duel", 1, 0), 0);
        dev = sdl_audio_device();
        ASSERT_NE(dev, 0u);
    }
    // Locks the device, as one that has not started, and queues more than
    // the band holds; the caller unlocks.
    void hold_more_than_the_band()
    {
        std::vector<StereoFrame> frames = chunk();
        SDL_LockAudioDevice(dev);
        for (int n = 0; n < 4; ++n) sdl_queue_audio(frames.data(), kChunk);
        ASSERT_GT(SDL_GetQueuedAudioSize(dev), kAudioQueueHigh);
    }
    SDL_AudioDeviceID dev = 0;
};

// The band rule once the device plays: silence into an empty queue only,
// whole chunks dropped above the ceiling; and how far the queue leads the
// band's middle, which the pacing follows.
TEST_F(HostAudio, QueueBand)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(dev), SDL_AUDIO_PAUSED);   // opened paused
    EXPECT_FALSE(sdl_audio_playing());

    start_device();
    EXPECT_EQ(SDL_GetAudioDeviceStatus(dev), SDL_AUDIO_PLAYING);

    std::vector<StereoFrame> frames = chunk();
    const uint32_t bytes = kChunk * 4;
    std::vector<uint8_t> filler(kAudioQueueMiddle + kAudioRate * 4, 0x55);   // the most any case queues
    auto fill_queue = [&](uint32_t before) {
        SDL_ClearQueuedAudio(dev);
        if (before) {
            EXPECT_EQ(SDL_QueueAudio(dev, filler.data(), before), 0);
        }
    };
    struct Case {
        uint32_t before, after;
    };
    const Case cases[] = {
        {26641, 26641},                  // above the band: dropped
        {0, 6660 + bytes},               // run dry: 6,660 bytes of silence first
        {4, 4 + bytes},                  // still sounding: no silence cuts it
        {6656, 6656 + bytes},
        {6660, 6660 + bytes},
        {20000, 20000 + bytes},
        {26640, 26640 + bytes},          // at the ceiling: still queued, whatever size that makes
        {40000, 40000},
    };
    for (const Case& c : cases) {
        SDL_LockAudioDevice(dev);
        fill_queue(c.before);
        sdl_queue_audio(frames.data(), kChunk);
        EXPECT_EQ(SDL_GetQueuedAudioSize(dev), c.after) << "queued before: " << c.before;
        SDL_UnlockAudioDevice(dev);
    }

    const uint64_t f = 1000000000;
    const uint32_t second = kAudioRate * 4;
    struct Lead {
        uint32_t queued;
        int64_t ticks;
    };
    const Lead leads[] = {
        {kAudioQueueMiddle, 0},
        {kAudioQueueMiddle + second, 1000000000},
        {kAudioQueueMiddle - second / 20, -50000000},
    };
    for (const Lead& l : leads) {
        SDL_LockAudioDevice(dev);
        fill_queue(l.queued);
        EXPECT_EQ(sdl_audio_lead(f), l.ticks) << "queued: " << l.queued;
        SDL_UnlockAudioDevice(dev);
    }
}

// A device that has run dry has lost the time already: the frame schedule
// restarts from now instead of catching up into a queue that already got
// its cushion of silence.
TEST_F(HostAudio, ARunDryDeviceRestartsTheSchedule)
{
    ASSERT_NO_FATAL_FAILURE(open());
    start_device();
    InputState input = {};
    ASSERT_TRUE(sdl_frame(nullptr, &input));
    SDL_Delay(60);   // behind, but by less than what restarts the schedule anyway

    SDL_LockAudioDevice(dev);
    SDL_ClearQueuedAudio(dev);
    std::vector<StereoFrame> frames = chunk();
    sdl_queue_audio(frames.data(), kChunk);
    ASSERT_EQ(SDL_GetQueuedAudioSize(dev), 6660u + kChunk * 4);
    const uint64_t before = SDL_GetPerformanceCounter();
    ASSERT_TRUE(sdl_frame(nullptr, &input));
    EXPECT_GE(sdl_next_frame_deadline(), before);
    SDL_UnlockAudioDevice(dev);
}

// What reaches a device that starts: silence up to the band's middle, then
// the samples byte for byte (the device was opened in the board's format,
// so nothing converted).
TEST_F(HostAudio, DeviceReceivesSilenceThenTheSamples)
{
    ASSERT_NO_FATAL_FAILURE(open());
    std::vector<StereoFrame> frames = chunk();
    sdl_queue_audio(frames.data(), kChunk);
    drain_and_shut_down(dev);

    std::vector<uint8_t> file = audio_file_bytes();
    const uint8_t* samples = reinterpret_cast<const uint8_t*>(frames.data());
    auto at = std::search(file.begin(), file.end(), samples, samples + kChunk * 4);
    ASSERT_NE(at, file.end()) << "samples not found in " << file.size() << " bytes";
    const size_t fill = kAudioQueueMiddle & ~3u;
    ASSERT_GE(size_t(at - file.begin()), fill);
    EXPECT_TRUE(std::all_of(at - fill, at, [](uint8_t b) { return b == 0; }));
}

// A device that takes nothing for a while after it was opened, as a sound
// server may: every chunk is kept, the frame loop waits for the device
// rather than run ahead of it, and everything arrives in order.
TEST_F(HostAudio, LateDeviceLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const int kChunks = 12;   // twice what the band holds
    std::vector<uint8_t> sent;
    SDL_LockAudioDevice(dev);
    for (int n = 0; n < kChunks; ++n) {
        std::vector<StereoFrame> frames = chunk(n);
        sdl_queue_audio(frames.data(), kChunk);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(frames.data());
        sent.insert(sent.end(), p, p + kChunk * 4);
    }
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev), (kAudioQueueMiddle & ~3u) + kChunks * kChunk * 4);
    EXPECT_EQ(sdl_audio_lead(SDL_GetPerformanceFrequency()), 0);   // no pace to follow yet
    SDL_UnlockAudioDevice(dev);

    // The pacing waits until the device plays and has come down to the middle.
    InputState input = {};
    EXPECT_TRUE(sdl_frame(nullptr, &input));
    EXPECT_TRUE(sdl_audio_playing());
    EXPECT_LE(SDL_GetQueuedAudioSize(dev), kAudioQueueMiddle);
    // ...and restarts its schedule from there instead of catching up.
    EXPECT_GE(sdl_next_frame_deadline(), SDL_GetPerformanceCounter() - SDL_GetPerformanceFrequency() / 20);
    drain_and_shut_down(dev);

    std::vector<uint8_t> file = audio_file_bytes();
    EXPECT_NE(std::search(file.begin(), file.end(), sent.begin(), sent.end()), file.end())
        << "the chunks did not arrive whole and in order";
}

// A device that never starts is waited for only so long; then the band's
// drop rule applies as if it played.
TEST_F(HostAudio, DeviceThatNeverStartsIsGivenUp)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(hold_more_than_the_band());
    const uint32_t held = SDL_GetQueuedAudioSize(dev);
    const uint64_t start = SDL_GetPerformanceCounter();
    EXPECT_TRUE(sdl_audio_wait_for_start(300));
    const double waited = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    EXPECT_LT(waited, 2.0);
    EXPECT_FALSE(sdl_audio_wait_for_start(300));   // given up for good
    std::vector<StereoFrame> frames = chunk();
    sdl_queue_audio(frames.data(), kChunk);
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev), held);   // dropped
    SDL_UnlockAudioDevice(dev);
}

// Closing the window while the device is waited for ends the wait at once.
TEST_F(HostAudio, QuitEndsTheWait)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(hold_more_than_the_band());
    std::thread closer([] {
        SDL_Delay(200);
        x_request_close(sdl_window());
    });
    const uint64_t start = SDL_GetPerformanceCounter();
    InputState input = {};
    EXPECT_TRUE(sdl_frame(nullptr, &input));
    const double waited = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    closer.join();
    EXPECT_LT(waited, 0.2 + 2.0) << "the wait ran to its limit";
    EXPECT_FALSE(sdl_frame(nullptr, &input));
    SDL_UnlockAudioDevice(dev);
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
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev), (kAudioQueueMiddle & ~3u) + kChunk * 4);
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
