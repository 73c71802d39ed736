// The host layer: window, renderer, keyboard and game controllers, audio
// queue and frame pacing, or nothing at all in headless mode.
//
// Stopping: once host_catch_stop_signals has run, SIGINT, SIGTERM and SIGHUP
// ask the run to stop, windowed or headless. The handler only sets a flag,
// which the frame loop reads at each frame boundary through
// host_stop_signal; the run then ends as at its frame limit and every
// output file is completed. A second signal of the same kind acts as if
// none were caught (for a shut-down that hangs), unless it comes within a
// quarter of a second of the first: `timeout` and a terminal's Ctrl-C
// deliver one request twice, microseconds apart. A stop signal that was
// ignored when the process started stays ignored (a run under nohup
// outlives its terminal).
//
// SIGPIPE is ignored from the first step of start-up on: a reader that went
// away (a "| head" on standard error) makes writes fail instead of ending
// the process, so the exit code still says how the run went.
#pragma once

#include <cstdint>

#include "runtime/types.h"

// 0, or -1 after the reason was printed; nothing is left open or replaced.
int host_open(const char* title, int scale, int fullscreen, int headless, const char* record_path);
void host_mute();
// Presents pixels (null: nothing yet), fills input; false when the user quits.
bool host_frame(const uint32_t* pixels, InputState* input);
void host_audio_out(const StereoFrame* frames, int count);
// Completes the WAV file, ends the recording, shuts SDL down. 0, or -1 when
// the recording or the WAV file could not be completed (said on stderr).
int host_close();
// For a start that fails after host_open: the recording is dropped (an
// existing file at its path stays as it was) and SDL shut down.
void host_abort();

// Before anything is written; children started later get the default back.
void host_ignore_sigpipe();
void host_catch_stop_signals();
// The signal that asked the run to stop, 0 when none came.
int host_stop_signal();
