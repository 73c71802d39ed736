// Frame pacing: the deadline rule as a table, then two integration checks
// against the real clock with wide bounds.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

TEST(Pacing, DeadlineRule)
{
    // A 1 GHz counter, as SDL has on Linux: one frame is 16,896,000 ticks.
    const uint64_t f = 1000000000;
    EXPECT_EQ(sdl_frame_period(f), 16896000u);
    EXPECT_EQ(sdl_frame_period(1000), 16u);   // 16.896: truncated, not rounded
    // The audio queue's lead stretches the step (and its lag shortens it)
    // by a 32nd: a queue 32 ms over the middle makes each frame 1 ms longer.
    EXPECT_EQ(sdl_frame_step(f, 0), 16896000u);
    EXPECT_EQ(sdl_frame_step(f, 32000000), 17896000u);
    EXPECT_EQ(sdl_frame_step(f, -32000000), 15896000u);

    struct Case {
        uint64_t deadline, now;
        uint64_t sleep_ms, deadline_after;
    };
    const uint64_t d = 5000000000;
    const Case cases[] = {
        {d, d - 16896000, 16, d},          // a whole frame early: whole ms, truncated
        {d, d - 999999, 0, d},             // under a millisecond: no sleep, no spin
        {d, d - 1000000, 1, d},
        {d, d, 0, d},                      // on time
        {d, d + 50000000, 0, d},           // 50 ms behind: catch up over the next frames
        {d, d + 100000000, 0, d},          // exactly 100 ms behind: still catching up
        {d, d + 100000001, 0, d + 100000001},   // beyond: the schedule restarts at now
        {d, d + 150000000, 0, d + 150000000},
    };
    for (const Case& c : cases) {
        uint64_t deadline = c.deadline;
        EXPECT_EQ(sdl_pace(&deadline, c.now, f), c.sleep_ms) << "now - deadline = " << int64_t(c.now - c.deadline);
        EXPECT_EQ(deadline, c.deadline_after) << "now - deadline = " << int64_t(c.now - c.deadline);
    }
}

class PacingLive : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb_running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
        ASSERT_EQ(sdl_open("Ember Duel", 1, 0), 0);
    }
    void TearDown() override
    {
        if (SDL_WasInit(0)) sdl_shutdown();
    }
    static double seconds_since(uint64_t start)
    {
        return double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    }
};

TEST_F(PacingLive, RateOver120Frames)
{
    std::vector<uint32_t> fb(kScreenWidth * kScreenHeight, 0xFF204060);
    InputState input = {};
    // The first presents are slow (the renderer warms up); the frames after
    // them catch up without sleeping. Measure once back on schedule.
    for (int i = 0; i < 10; ++i) sdl_frame(fb.data(), &input);
    uint64_t start = SDL_GetPerformanceCounter();
    for (int i = 0; i < 120; ++i) {
        input = {};
        ASSERT_TRUE(sdl_frame(fb.data(), &input));
    }
    double rate = 120 / seconds_since(start);
    // Never faster than the board; slower only by what a busy machine costs.
    EXPECT_GT(rate, kFrameRate * 0.90);
    EXPECT_LT(rate, kFrameRate * 1.02);
}

TEST_F(PacingLive, LongStallRestartsTheSchedule)
{
    InputState input = {};
    for (int i = 0; i < 5; ++i) sdl_frame(nullptr, &input);
    SDL_Delay(150);
    uint64_t before = SDL_GetPerformanceCounter();
    sdl_frame(nullptr, &input);
    uint64_t after = SDL_GetPerformanceCounter();
    // The deadline was moved to the moment of that call...
    EXPECT_GE(sdl_next_frame_deadline(), before);
    EXPECT_LE(sdl_next_frame_deadline(), after);
    // ...so no burst of unpaced frames follows: ten more take ten periods.
    uint64_t start = SDL_GetPerformanceCounter();
    for (int i = 0; i < 10; ++i) sdl_frame(nullptr, &input);
    EXPECT_GT(seconds_since(start), 9.5 / kFrameRate);
}

}  // namespace
