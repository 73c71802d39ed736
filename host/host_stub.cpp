// Not yet built: the SDL front end, output files and crash handler. Runs as
// headless whatever is asked; nothing is written.
#include "host/crash.h"
#include "host/host.h"
#include "host/output.h"

int host_open(const char*, int, int, int, const char*) { return 0; }
void host_mute() {}
bool host_frame(const uint32_t*, InputState*) { return true; }
void host_audio_out(const StereoFrame*, int) {}
void host_close() {}
int wav_open(const char*) { return 0; }
int png_write(const char*, const uint32_t*, int, int) { return -1; }
void crash_handler_install() {}
