// Files the user asks for: the ffmpeg recording pipe, the WAV file and PNG
// screenshots.
#pragma once

#include <cstdint>

int wav_open(const char* path);
// 0 on success; the picture is 0xAARRGGBB pixels, rows of `width`.
int png_write(const char* path, const uint32_t* pixels, int width, int height);
