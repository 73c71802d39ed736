// Window, renderer, streaming texture, event loop, present and pacing.
#include "host/sdl_frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/sdl_parts.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int fullscreen = 0;
uint64_t next_frame_deadline = 0;
int window_trace_count = 0;

void destroy_video()
{
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

// Accelerated first; a machine without a GPU driver still gets a picture.
SDL_Renderer* create_renderer()
{
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (r) return r;
    std::fprintf(stderr, "warning: accelerated renderer unavailable (%s); trying software\n", SDL_GetError());
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (r) return r;
    return SDL_CreateRenderer(window, -1, 0);
}

void toggle_fullscreen()
{
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// false when the event asks to quit.
bool handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) return false;
        // Key repeat of a held F11 toggles again, as the user sees it.
        if (event.key.keysym.sym == SDLK_F11) toggle_fullscreen();
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        sdl_gamepad_added(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        sdl_gamepad_removed(event.cdevice.which);
        return true;
    default:
        return true;
    }
}

void present(const uint32_t* pixels)
{
    SDL_UpdateTexture(texture, nullptr, pixels, kScreenWidth * 4);
    SDL_RenderClear(renderer);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect dst = sdl_present_rect(w, h, fullscreen);
    if (std::getenv("NG_WINDOW_TRACE")) {
        if (window_trace_count++ == 0) {
            std::fprintf(stderr, "[window] output %dx%d dst %d,%d %dx%d fullscreen=%d\n", w, h, dst.x, dst.y, dst.w,
                         dst.h, fullscreen);
        }
    }
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

// With no display to reach, SDL falls back to drawing into memory: the run
// would play where nobody sees it and, without a frame limit, never end. A
// driver the user named (SDL_VIDEODRIVER) is their choice and stands.
bool video_unseen()
{
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    for (const char* unseen : {"offscreen", "dummy", "evdev"}) {
        if (!std::strcmp(driver, unseen)) return true;
    }
    return false;
}

void print_no_display()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 && *x11;
    const bool has_wayland = wayland && *wayland;
    if (!has_x11 && !has_wayland) {
        std::fprintf(stderr, "error: no display: DISPLAY and WAYLAND_DISPLAY are unset (--headless runs without one)\n");
    } else if (has_x11 && has_wayland) {
        std::fprintf(stderr, "error: no display: neither DISPLAY=%s nor WAYLAND_DISPLAY=%s can be reached "
                     "(--headless runs without one)\n", x11, wayland);
    } else {
        std::fprintf(stderr, "error: no display: %s=%s cannot be reached (--headless runs without one)\n",
                     has_x11 ? "DISPLAY" : "WAYLAND_DISPLAY", has_x11 ? x11 : wayland);
    }
}

void pace()
{
    uint64_t f = SDL_GetPerformanceFrequency();
    next_frame_deadline += sdl_frame_step(f, sdl_audio_lead(f));
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t ms = sdl_pace(&next_frame_deadline, now, f);
    if (ms) SDL_Delay(static_cast<Uint32>(ms));
    // The sound device sets the pace: one that has not started yet is
    // waited for, and one that ran dry has already lost the time. Either
    // way the schedule restarts from now rather than catch up into its queue.
    const bool waited = sdl_audio_wait_for_start(kAudioStartWaitMs);
    if (sdl_audio_ran_dry() || waited) next_frame_deadline = SDL_GetPerformanceCounter();
}

}  // namespace

int sdl_open(const char* title, int scale, int fs)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "error: SDL_Init: %s\n", SDL_GetError());
        return -1;
    }
    if (video_unseen()) {
        print_no_display();
        SDL_Quit();
        return -1;
    }
    fullscreen = fs;
    window_trace_count = 0;

    int w = kScreenWidth * scale;
    int h = kScreenHeight * scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) {
        w = 0;
        h = 0;
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) {
        std::fprintf(stderr, "error: SDL_CreateWindow: %s\n", SDL_GetError());
        SDL_Quit();
        return -1;
    }

    renderer = create_renderer();
    if (!renderer) {
        std::fprintf(stderr, "error: SDL_CreateRenderer: %s\n", SDL_GetError());
        destroy_video();
        SDL_Quit();
        return -1;
    }

    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
    if (!texture) {
        std::fprintf(stderr, "error: SDL_CreateTexture: %s\n", SDL_GetError());
        destroy_video();
        SDL_Quit();
        return -1;
    }

    next_frame_deadline = SDL_GetPerformanceCounter();
    sdl_audio_open();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "warning: no gamepads: %s\n", SDL_GetError());
    }
    return 0;
}

bool sdl_frame(const uint32_t* pixels, InputState* input)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!handle_event(event)) return false;
    }

    sdl_read_keyboard(SDL_GetKeyboardState(nullptr), input);
    sdl_gamepads_read(input);

    if (pixels) present(pixels);
    pace();
    return true;
}

void sdl_shutdown()
{
    sdl_gamepads_close();
    sdl_audio_close();
    destroy_video();
    SDL_Quit();
}

SDL_Rect sdl_present_rect(int w, int h, int fs)
{
    SDL_Rect dst = {0, 0, w, h};
    if (fs && w > 0 && h > 0) {
        int dw = (h * 4) / 3;
        int dh = h;
        if (w < dw) {
            dw = w;
            dh = (w * 3) / 4;
        }
        dst = {(w - dw) / 2, (h - dh) / 2, dw, dh};
    }
    return dst;
}

uint64_t sdl_frame_period(uint64_t frequency)
{
    return static_cast<uint64_t>(static_cast<double>(frequency) / kFrameRate);
}

uint64_t sdl_frame_step(uint64_t frequency, int64_t audio_lead)
{
    return static_cast<uint64_t>(static_cast<int64_t>(sdl_frame_period(frequency)) + audio_lead / 32);
}

uint64_t sdl_pace(uint64_t* deadline, uint64_t now, uint64_t frequency)
{
    if (now < *deadline) return (*deadline - now) * 1000 / frequency;
    // Far behind (a debugger stop, a slow disk): forget the lost time rather
    // than run a burst of unpaced frames. A little behind: catch up quietly.
    if (now - *deadline > frequency / 10) *deadline = now;
    return 0;
}

SDL_Window* sdl_window() { return window; }
SDL_Renderer* sdl_renderer() { return renderer; }
int sdl_fullscreen() { return fullscreen; }
uint64_t sdl_next_frame_deadline() { return next_frame_deadline; }
