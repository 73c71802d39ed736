// The window under a real X server: size, what reaches the screen, the
// letterbox, the window trace, F11, Escape and the close button, and the
// renderer and start-up failure paths.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

// Opens real windows on an X server, feeds them a test card and reads the pixels back, so scaling,
// letterbox and colours are judged by what the server shows. Key and close tests send input
// through X, then run frames until the loop reports the expected state. Two tests use neither the
// fixture nor a capture: the rectangle table is plain arithmetic, and the start-up failure never
// gets a window. SDL's state and the environment are shared by the whole process, so tests undo
// what they set.
constexpr uint32_t kBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                               0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};

// A test card a person can judge at a glance: colour bars over two thirds,
// a grey ramp below, an orange frame and a distinct block in each corner
// (so a flipped or shifted picture shows).
std::vector<uint32_t> test_card()
{
    std::vector<uint32_t> fb(kScreenWidth * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            uint32_t p;
            if (y < 150) {
                // 320 columns over 8 bars give 40 each, so x = 319 still lands on index 7.
                p = kBars[x / 40];
            } else {
                // Integer ramp from 0 at x = 0 to exactly 255 at x = 319; x = 160 gives 40800 /
                // 319 = 127.
                uint32_t g = x * 255 / (kScreenWidth - 1);
                p = 0xFF000000 | g << 16 | g << 8 | g;
            }
            // Overrides bars and ramp, so the outermost pixel on each side is orange and a cropped
            // edge shows.
            if (x == 0 || y == 0 || x == kScreenWidth - 1 || y == kScreenHeight - 1) p = 0xFFFF8000;
            fb[y * kScreenWidth + x] = p;
        }
    }
    // Fills 12 by 12 pixels without a bounds check, so the corner must lie at least 12 pixels
    // inside the right and bottom edges. The calls below leave a 4-pixel margin, which keeps the
    // orange frame intact.
    auto block = [&fb](int x0, int y0, uint32_t colour) {
        for (int y = y0; y < y0 + 12; ++y)
            for (int x = x0; x < x0 + 12; ++x) fb[y * kScreenWidth + x] = colour;
    };
    block(4, 4, 0xFF802040);
    block(kScreenWidth - 16, 4, 0xFF208040);
    block(4, kScreenHeight - 16, 0xFF402080);
    block(kScreenWidth - 16, kScreenHeight - 16, 0xFFC0C040);
    return fb;
}

class HostWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb_running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    // Also runs after a failed assertion, when a window may still be open. The SDL_WasInit test
    // skips the shutdown for tests that have already closed the host themselves.
    void TearDown() override
    {
        unsetenv("NG_WINDOW_TRACE");
        if (SDL_WasInit(0)) sdl_shutdown();
    }
};

TEST(PresentRect, LetterboxTable)
{
    struct Case {
        int w, h, fullscreen;
        SDL_Rect want;
    };
    // Full screen fits a 4:3 picture, not 320:224. For 1920x1080 the width is 1080 * 4 / 3 = 1440
    // and the left margin (1920 - 1440) / 2 = 240; for 600x1000 the height is 600 * 3 / 4 = 450
    // and the top margin 275.
    const Case cases[] = {
        {1920, 1080, 1, {240, 0, 1440, 1080}},   // wide: bars left and right
        {1280, 1024, 1, {0, 32, 1280, 960}},     // 1365 > 1280: bars top and bottom
        {1024, 768, 1, {0, 0, 1024, 768}},       // exactly 4:3
        {600, 1000, 1, {0, 275, 600, 450}},      // portrait
        {1366, 768, 1, {171, 0, 1024, 768}},     // odd margin truncates
        {1920, 1080, 0, {0, 0, 1920, 1080}},     // windowed: stretched over everything
        {960, 672, 0, {0, 0, 960, 672}},
        {0, 0, 1, {0, 0, 0, 0}},                 // no output size known
    };
    for (const Case& c : cases) {
        SDL_Rect r = sdl_present_rect(c.w, c.h, c.fullscreen);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h << " fs=" << c.fullscreen;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h << " fs=" << c.fullscreen;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h << " fs=" << c.fullscreen;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h << " fs=" << c.fullscreen;
    }
}

TEST_F(HostWindow, WindowedRunShowsTheFrameBufferScaled)
{
    const int scale = 3;
    std::vector<uint32_t> fb = test_card();
    setenv("NG_WINDOW_TRACE", "1", 1);
    // Capturing starts before the open and ends after the last frame, so the comparison below
    // covers everything written to standard error in between.
    testing::internal::CaptureStderr();
    ASSERT_EQ(host_open("Ember Duel", scale, 0, 0, nullptr), 0);
    SDL_Window* window = sdl_window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Ember Duel");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 320 * scale);
    EXPECT_EQ(h, 224 * scale);

    InputState input = {};
    EXPECT_TRUE(host_frame(nullptr, &input));   // frame 0: nothing to show yet
    for (int i = 0; i < 3; ++i) {
        input = {};
        EXPECT_TRUE(host_frame(fb.data(), &input));
    }
    std::string err = testing::internal::GetCapturedStderr();
    // Traced once, at the first present only.
    EXPECT_EQ(err, "[window] output 960x672 dst 0,0 960x672 fullscreen=0\n");

    int cw = 0, ch = 0;
    std::vector<uint32_t> shot = x_capture(window, &cw, &ch);
    // The capture's width is the row stride in the pixel loop, so a wrong size has to stop the
    // test here.
    ASSERT_EQ(cw, 320 * scale);
    ASSERT_EQ(ch, 224 * scale);
    std::string path = std::string(HOST_SDL_OUT_DIR) + "/window-screenshot.png";
    ASSERT_TRUE(write_png(path, shot.data(), cw, ch));
    RecordProperty("screenshot", path);
    std::printf("screenshot of the window under Xvfb: %s\n", path.c_str());

    // Nearest-neighbour scaling: the centre of every scaled pixel is the
    // frame buffer's pixel, alpha dropped.
    int mismatches = 0;
    // Samples every third frame buffer pixel in both directions. With scale 3, pixel (3, 0) covers
    // window columns 9 to 11 and rows 0 to 2, so its centre is read at column 10, row 1.
    for (int y = 0; y < kScreenHeight; y += 3) {
        for (int x = 0; x < kScreenWidth; x += 3) {
            uint32_t want = fb[y * kScreenWidth + x] & 0xFFFFFF;
            uint32_t got = shot[(y * scale + 1) * cw + x * scale + 1];
            // The counter rises on every mismatch, but only the first five are printed.
            if (got != want && mismatches++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);

    host_close();
    // Closing must clear the window pointer as well as shut down every SDL subsystem.
    EXPECT_EQ(sdl_window(), nullptr);
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST_F(HostWindow, FullScreenIsLetterboxedOnTheDesktop)
{
    std::vector<uint32_t> fb = test_card();
    setenv("NG_WINDOW_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(sdl_open("Ember Duel", 3, 1), 0);
    EXPECT_EQ(sdl_fullscreen(), 1);
    x_wm_fullscreen(sdl_window());
    InputState input = {};
    EXPECT_TRUE(sdl_frame(fb.data(), &input));
    EXPECT_TRUE(sdl_frame(fb.data(), &input));
    std::string err = testing::internal::GetCapturedStderr();
    // 1280 wide at 4:3 is 960 high, which leaves (1024 - 960) / 2 = 32 rows above and below.
    EXPECT_EQ(err, "[window] output 1280x1024 dst 0,32 1280x960 fullscreen=1\n");

    int cw = 0, ch = 0;
    std::vector<uint32_t> shot = x_capture(sdl_window(), &cw, &ch);
    ASSERT_EQ(cw, kXvfbWidth);
    ASSERT_EQ(ch, kXvfbHeight);
    std::string path = std::string(HOST_SDL_OUT_DIR) + "/window-fullscreen-screenshot.png";
    ASSERT_TRUE(write_png(path, shot.data(), cw, ch));
    RecordProperty("screenshot", path);
    std::printf("screenshot of the full-screen window under Xvfb: %s\n", path.c_str());
    // The bars above and below show the default clear colour (black); the
    // picture is four times wider and 960 / 224 times taller.
    for (int x = 0; x < cw; x += 97) {
        // Row 10 lies in the top bar (0 to 31) and row 1014 in the bottom one (992 to 1023).
        EXPECT_EQ(shot[10 * cw + x], 0u) << x;
        EXPECT_EQ(shot[(ch - 10) * cw + x], 0u) << x;
    }
    for (int bar = 0; bar < 8; ++bar) {
        // Each 40-pixel bar is 160 wide on screen, and 80 more reaches its centre. Picture row 300
        // comes from frame buffer row 300 * 224 / 960 = 70, well above the ramp.
        int x = bar * 160 + 80;
        EXPECT_EQ(shot[(32 + 300) * cw + x], kBars[bar] & 0xFFFFFF) << "bar " << bar;
    }
    EXPECT_EQ(shot[32 * cw + 640], 0xFF8000u);   // the frame's top edge is the first picture row
}

TEST_F(HostWindow, F11TogglesFullScreenAndBack)
{
    if (!x_can_press_keys()) GTEST_SKIP() << "no XTest extension";
    ASSERT_EQ(sdl_open("Ember Duel", 2, 0), 0);
    InputState input = {};
    sdl_frame(nullptr, &input);
    // Simulated key presses go to whichever window has the X focus, so this must come before them.
    x_focus(sdl_window());
    x_key(XK_F11, true);
    x_key(XK_F11, false);
    EXPECT_TRUE(frames_until(nullptr, 60, [](bool, const InputState&) { return sdl_fullscreen() == 1; }));
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    x_key(XK_F11, true);
    // Without the release, the second F11 would not arrive as a fresh press.
    x_key(XK_F11, false);
    EXPECT_TRUE(frames_until(nullptr, 60, [](bool, const InputState&) { return sdl_fullscreen() == 0; }));
    // This bit is also part of SDL_WINDOW_FULLSCREEN_DESKTOP, so finding it clear rules out both
    // full-screen modes.
    EXPECT_FALSE(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(HostWindow, EscapeKeyEndsTheLoop)
{
    if (!x_can_press_keys()) GTEST_SKIP() << "no XTest extension";
    ASSERT_EQ(sdl_open("Ember Duel", 2, 0), 0);
    InputState input = {};
    sdl_frame(nullptr, &input);
    x_focus(sdl_window());
    x_key(XK_Escape, true);
    x_key(XK_Escape, false);
    EXPECT_TRUE(frames_until(nullptr, 60, [](bool running, const InputState&) { return !running; }));
}

TEST_F(HostWindow, CloseButtonEndsTheLoop)
{
    ASSERT_EQ(sdl_open("Ember Duel", 2, 0), 0);
    InputState input = {};
    sdl_frame(nullptr, &input);
    x_request_close(sdl_window());
    EXPECT_TRUE(frames_until(nullptr, 60, [](bool running, const InputState&) { return !running; }));
}

// A quit in the middle of a batch stops at once: the events behind it stay
// queued, the input stays zero although a key is held, nothing is toggled.
TEST_F(HostWindow, QuitInTheMiddleOfABatchLeavesTheRestQueued)
{
    if (!x_can_press_keys()) GTEST_SKIP() << "no XTest extension";
    ASSERT_EQ(sdl_open("Ember Duel", 2, 0), 0);
    InputState input = {};
    sdl_frame(nullptr, &input);
    x_focus(sdl_window());
    x_key(XK_z, true);
    // Waits until the held key really shows in the input; otherwise the zero input checked later
    // would prove nothing.
    ASSERT_TRUE(frames_until(nullptr, 60, [](bool, const InputState& in) { return in.p1 == 0x10; }));

    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    // Empties the queue so that Escape is handled ahead of F11.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    key.key.keysym.sym = SDLK_F11;
    key.key.keysym.scancode = SDL_SCANCODE_F11;
    ASSERT_EQ(SDL_PushEvent(&key), 1);

    input = {};
    EXPECT_FALSE(sdl_frame(nullptr, &input));
    const InputState zero = {};
    EXPECT_EQ(std::memcmp(&input, &zero, sizeof input), 0);
    EXPECT_EQ(sdl_fullscreen(), 0);
    SDL_Event rest[16];
    // Peeking leaves the events in place. On an error n is negative, the loop does not run and the
    // check below fails.
    int n = SDL_PeepEvents(rest, 16, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    bool f11_waiting = false;
    for (int i = 0; i < n; ++i) f11_waiting |= rest[i].key.keysym.sym == SDLK_F11;
    EXPECT_TRUE(f11_waiting);
    // The X server keeps the key down until it is told otherwise.
    x_key(XK_z, false);
}

TEST_F(HostWindow, SoftwareRendererWhenNoAcceleratedOne)
{
    // Without an OpenGL library no accelerated renderer can be made.
    setenv("SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1", 1);
    testing::internal::CaptureStderr();
    int rc = sdl_open("Ember Duel", 1, 0);
    std::string err = testing::internal::GetCapturedStderr();
    // Unset before the first assertion, so a failure cannot leave later tests without OpenGL.
    unsetenv("SDL_OPENGL_LIBRARY");
    ASSERT_EQ(rc, 0);
    // A match at position 0 means the message starts with this text; the reason inside the
    // parentheses is left open.
    EXPECT_EQ(err.rfind("warning: accelerated renderer unavailable (", 0), 0u) << err;
    EXPECT_NE(err.find("); trying software\n"), std::string::npos) << err;
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(sdl_renderer(), &info), 0);
    EXPECT_STREQ(info.name, "software");
    InputState input = {};
    std::vector<uint32_t> fb = test_card();
    EXPECT_TRUE(sdl_frame(fb.data(), &input));
    int cw = 0, ch = 0;
    std::vector<uint32_t> shot = x_capture(sdl_window(), &cw, &ch);
    ASSERT_EQ(cw, 320);
    // At scale 1 window and frame buffer coordinates agree: row 100 is in the bars, and columns 20
    // and 300 are the centres of the first and last.
    EXPECT_EQ(shot[100 * cw + 20], kBars[0] & 0xFFFFFF);
    EXPECT_EQ(shot[100 * cw + 300], kBars[7] & 0xFFFFFF);
}

TEST(HostStartup, VideoThatCannotStartFailsCleanly)
{
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied because setenv may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    int rc = host_open("Ember Duel", 3, 0, 0, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    // Restored before any check, and a variable that was unset becomes unset again, not empty.
    if (old) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err.rfind("error: SDL_Init: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(sdl_window(), nullptr);
    // With argument 0 SDL returns the mask of all initialised subsystems, so zero means the failed
    // start left nothing running.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

}  // namespace
