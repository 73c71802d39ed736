/*
 * Forks an Xvfb process before the tests run and gives them a second client connection to it,
 * separate from the one SDL opens for itself. A global gtest environment sets the SDL and DISPLAY
 * variables, so it has to run before SDL's video or audio starts. The x_ helpers share that
 * connection, look up the X window behind an SDL window and sync after each request, so the server
 * has handled it when they return. If the server fails to start, the connection stays null; tests
 * check xvfb_running() before using the helpers.
 */
#include "tests/host_sdl/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifndef HOST_SDL_NO_XTEST
#include <X11/extensions/XTest.h>
#endif

#include "host/sdl_frontend.h"

namespace {

pid_t xvfb_pid = -1;
Display* display = nullptr;
std::string audio_file;

// -displayfd lets the server pick a free display number and tell us once it
// accepts connections, so parallel test processes never collide.
bool start_xvfb()
{
    // Checked before forking, so a machine without Xvfb gets a plain false and no child process.
    if (!on_path("Xvfb")) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string log = std::string(HOST_SDL_OUT_DIR) + "/xvfb-" + std::to_string(getpid()) + ".log";
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A test process that crashes takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // The write end has no close-on-exec flag, so it stays open across exec and its number can
        // be passed as text.
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(kXvfbWidth) + "x" + std::to_string(kXvfbHeight) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers and buffered output the child
        // copied from the test process.
        _exit(127);
    }
    // With the parent's copy closed, a child that dies gives end of file on the pipe, so the loop
    // below stops at once instead of waiting out the timeout.
    close(fds[1]);
    // Recorded before the handshake, so TearDown also ends and reaps a server that never reported
    // its number.
    xvfb_pid = pid;

    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        // The 15 seconds apply to each byte, not to the whole number.
        if (poll(&p, 1, 15000) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        std::fprintf(stderr, "Xvfb did not start; see %s\n", log.c_str());
        return false;
    }
    // The newline marks a complete number: "12\n" becomes DISPLAY ":12", while "1" without it
    // counts as a failed start.
    number.pop_back();
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// SDL's own log lines (the disk audio driver announces itself) go to
// standard output, so tests can hold the program's standard error exactly.
void log_to_stdout(void*, int, SDL_LogPriority, const char* message) { std::printf("SDL: %s\n", message); }

class XvfbEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        audio_file = std::string(HOST_SDL_OUT_DIR) + "/audio-" + std::to_string(getpid()) + ".raw";
        setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
        SDL_LogSetOutputFunction(log_to_stdout, nullptr);
        if (!start_xvfb()) return;
        display = XOpenDisplay(nullptr);
    }

    void TearDown() override
    {
        // Closed while the server still lives: Xlib treats a lost connection as fatal and ends the
        // process.
        if (display) XCloseDisplay(display);
        display = nullptr;
        if (xvfb_pid > 0) {
            kill(xvfb_pid, SIGTERM);
            waitpid(xvfb_pid, nullptr, 0);
        }
        xvfb_pid = -1;
        std::remove(audio_file.c_str());
    }
};

// Registered during static initialisation, before main runs the tests. gtest owns and deletes the
// object.
testing::Environment* const xvfb_environment = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Returns 0 when SDL has no X11 window to offer. SDL requires the version field to be filled in
// before the query.
Window x_window(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

}  // namespace

bool on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    // "/usr/bin:/bin" has size 13: the entries start at 0 and 9, then start becomes 14 and the
    // loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool xvfb_running() { return display != nullptr; }

std::string xvfb_audio_file() { return audio_file; }

bool x_can_press_keys()
{
#ifdef HOST_SDL_NO_XTEST
    return false;
#else
    int event_base, error_base, major, minor;
    return display && XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
#endif
}

// The server delivers the key to whichever window has the focus, so call x_focus first. Requires
// an open display.
void x_key(unsigned long keysym, bool down)
{
#ifndef HOST_SDL_NO_XTEST
    KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
#else
    (void)keysym;
    (void)down;
#endif
}

void x_focus(SDL_Window* window)
{
    XSetInputFocus(display, x_window(window), RevertToParent, CurrentTime);
    XSync(display, False);
}

void x_wm_fullscreen(SDL_Window* window)
{
    XMoveResizeWindow(display, x_window(window), 0, 0, kXvfbWidth, kXvfbHeight);
    XSync(display, False);
}

void x_request_close(SDL_Window* window)
{
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = x_window(window);
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 data is passed as an array of long, even where long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // here SDL.
    XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
    XSync(display, False);
}

// Uses the window's current size on the server, not the size SDL asked for. On failure the result
// is empty and width and height are left untouched.
std::vector<uint32_t> x_capture(SDL_Window* window, int* width, int* height)
{
    std::vector<uint32_t> pixels;
    Window w = x_window(window);
    XWindowAttributes attr;
    if (!w || !XGetWindowAttributes(display, w, &attr)) return pixels;
    XImage* image = XGetImage(display, w, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.resize(static_cast<size_t>(attr.width) * attr.height);
    for (int y = 0; y < attr.height; ++y) {
        for (int x = 0; x < attr.width; ++x) pixels[y * attr.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    *width = attr.width;
    *height = attr.height;
    return pixels;
}

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so a failure in any later png call also cleans
    // up and returns false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[y * width + x];
            // 0x123456 is stored as the bytes 0x12, 0x34, 0x56; the top byte is dropped.
            row[x * 3 + 0] = (p >> 16) & 0xFF;
            row[x * 3 + 1] = (p >> 8) & 0xFF;
            row[x * 3 + 2] = p & 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

bool frames_until(const uint32_t* pixels, int frames, const std::function<bool(bool, const InputState&)>& done,
                  InputState* last)
{
    for (int i = 0; i < frames; ++i) {
        InputState input = {};
        bool running = sdl_frame(pixels, &input);
        // Stored before the check, so the caller also gets the input of the frame that satisfied
        // it. With zero frames it is never written.
        if (last) *last = input;
        if (done(running, input)) return true;
    }
    return false;
}
