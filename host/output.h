// Files the user asks for: the ffmpeg recording pipe, the WAV file and PNG
// screenshots.
#pragma once

#include <cstdint>

#include "runtime/types.h"

// Recording: raw BGRA frames of 320 x 224 piped into an ffmpeg child.
// record_start returns 0, or -1 after printing why it could not start.
int record_start(const char* path);
void record_frame(const uint32_t* pixels);   // no-op when not recording
void record_end();                           // waits for ffmpeg to finish

// WAV: 16-bit stereo at 55,555 Hz. wav_open returns 0, or -1 after
// "error: cannot write %s\n". Appends are no-ops when no file is open;
// wav_complete rewrites the header with the final size and closes.
int wav_open(const char* path);
void wav_append(const StereoFrame* frames, int count);
void wav_complete();

// 0 on success; pixels are 0xAARRGGBB, rows of `width`.
int png_write(const char* path, const uint32_t* pixels, int width, int height);
