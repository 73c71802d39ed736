// Files the user asks for: the ffmpeg recording pipe, the WAV file and PNG
// screenshots.
//
// Recording pipes the frame buffer, exactly as it lies in memory (B, G, R, A
// per pixel, 320 x 224, no header), into an ffmpeg child that doubles it to
// 640 x 448 with nearest-neighbour scaling and encodes H.264 at 59.185606
// frames per second. The child is started from an argument vector, never a
// shell, so no character of the output path is interpreted; a broken pipe
// makes frame writes fail instead of ending the process. The child writes a
// temporary file that replaces the target only when the recording is
// complete (host/replace_file.h).
//
// The WAV file is 16-bit stereo PCM at the chip's 55,555 Hz. Its header
// only describes the file once wav_complete has rewritten it, so like the
// other outputs it is written beside its target and renamed over it then:
// a run killed before that leaves the old file, and the temporary one.
// The header's sizes are 32-bit, so a file holds at most 4 GiB of sound
// (about 5.4 hours); the writer stops there and the file stays whole.
//
// PNG screenshots are truecolour RGB, written without compression: the image
// data sits in stored deflate blocks inside a valid zlib stream, so writing
// one costs a copy and a checksum pass. Like the recording, a screenshot
// replaces an existing file only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/types.h"

// Recording: raw BGRA frames of 320 x 224 piped into an ffmpeg child.
// record_start returns 0, or -1 after printing why it could not start
// ("error: cannot write %s: REASON\n" when the path cannot be replaced,
// "error: cannot start ffmpeg for --record: REASON\n" when the child
// cannot be started; REASON the system's, see host/replace_file.h).
int record_start(const char* path);
// No-op when not recording. The first frame the child no longer takes
// prints "error: cannot write %s: ffmpeg stopped taking frames (REASON)\n";
// later frames are dropped.
void record_frame(const uint32_t* pixels);
// Ends the input, waits for ffmpeg and puts the file in place. 0, or -1
// after "error: cannot write %s: REASON\n" (said once; REASON how ffmpeg
// ended, or why the file could not be put in place) when the child failed,
// died or missed frames; the target then keeps what it held before.
int record_end();
// A start that failed after the recording began: the child is ended, its
// file removed, the target left alone. No message.
void record_cancel();

// WAV: 16-bit stereo at 55,555 Hz. wav_open returns 0, or -1 after
// "error: cannot write %s: REASON\n" (the path cannot be replaced: see
// host/replace_file.h). Appends are no-ops when no file is open; the first
// append that meets the size limit writes the frames that still fit, prints
// one "error: " line and drops the rest of the run's sound. wav_complete
// rewrites the header with the final size and renames the file into place.
// It returns 0; -1 after "error: cannot write %s: REASON\n" when any write
// to the file failed (a full disk: REASON is the first failure's), the target then keeping what it held; or -1
// when the limit cut the sound short, the file holding what fitted.
int wav_open(const char* path);
void wav_append(const StereoFrame* frames, int count);
int wav_complete();
// Sample bytes a WAV file can hold: the RIFF size (data + 36) must fit in
// 32 bits, in whole frames of 4 bytes.
constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFu - 36u - (0xFFFFFFFFu - 36u) % 4u;
// wav_open with a smaller limit, so that the limit can be met without
// writing 4 GiB; max_data_bytes is taken down to whole frames and at most
// kWavMaxDataBytes.
int wav_open_limited(const char* path, uint64_t max_data_bytes);
// The 44-byte header for `data_bytes` of samples, at the file's position.
void wav_write_header(FILE* file, uint32_t data_bytes);

// 0 on success; pixels are 0xAARRGGBB, rows of `width`. -1 with errno
// saying why (for replace_write_error) when the file cannot be created or
// fully written (path naming a directory, a device or a FIFO included), a
// buffer cannot be had (ENOMEM), or the size is not a valid PNG size
// (ERANGE: width and height at least 1); an existing file at path is then
// left as it was.
int png_write(const char* path, const uint32_t* pixels, int width, int height);
// One PNG chunk: length, 4-byte type, data (may be null when length is 0),
// CRC-32 of type and data.
void png_write_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length);
// CRC-32 as PNG and zlib use it (reflected, polynomial 0xEDB88320). Calls
// chain: the CRC of A then B is crc32_update(crc32_update(0, A), B).
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);
// Adler-32 as zlib uses it; chains the same way, starting from 1.
uint32_t adler32_update(uint32_t adler, const void* data, size_t length);
