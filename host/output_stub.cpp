// Not yet built: output files and the crash handler. Nothing is written.
#include "host/crash.h"
#include "host/output.h"

int record_start(const char*) { return -1; }
void record_frame(const uint32_t*) {}
void record_end() {}
int wav_open(const char*) { return 0; }
void wav_append(const StereoFrame*, int) {}
void wav_complete() {}
int png_write(const char*, const uint32_t*, int, int) { return -1; }
void crash_handler_install() {}
