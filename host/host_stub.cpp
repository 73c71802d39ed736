// Not yet built: the SDL front end. Runs as headless whatever is asked.
#include "host/host.h"

int host_open(const char*, int, int, int, const char*) { return 0; }
void host_mute() {}
bool host_frame(const uint32_t*, InputState*) { return true; }
void host_audio_out(const StereoFrame*, int) {}
void host_close() {}
