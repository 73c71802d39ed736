// Test harness for the SDL front end: a private Xvfb server (1280 x 1024,
// 24-bit) started once per test process on a display number it picks
// itself, SDL pointed at it with the disk audio driver, and helpers that act
// on the X server the way a user and a window manager would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "runtime/types.h"

constexpr int kXvfbWidth = 1280;
constexpr int kXvfbHeight = 1024;

// Whether PATH holds an executable `program`.
bool on_path(const char* program);
// True once the server runs and DISPLAY names it.
bool xvfb_running();
// The file SDL's disk audio driver writes.
std::string xvfb_audio_file();

// Keys as a physical keyboard would press them (XTest); false when the
// extension is missing.
bool x_can_press_keys();
void x_key(unsigned long keysym, bool down);
// Gives the window the keyboard focus, as a window manager would on a click.
void x_focus(SDL_Window* window);
// What a window manager does when a window asks for full screen: the bare
// server has none, so the window would stay at its created size.
void x_wm_fullscreen(SDL_Window* window);
// What a window manager sends when the user clicks the close button.
void x_request_close(SDL_Window* window);
// The window's pixels as the X server holds them, 0x00RRGGBB.
std::vector<uint32_t> x_capture(SDL_Window* window, int* width, int* height);

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);

// Calls sdl_frame with `pixels` (null allowed) and a zeroed input until
// `done` holds for that frame's result and input, at most `frames` times.
// Returns whether it held; `last` gets the last frame's input.
bool frames_until(const uint32_t* pixels, int frames, const std::function<bool(bool, const InputState&)>& done,
                  InputState* last = nullptr);
