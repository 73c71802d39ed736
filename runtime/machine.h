// The driver: start-up, the frame loop, run-until and the watchdog.
//
// One frame is 264 lines of 768 cycles (202,752 cycles, 59.185606 Hz);
// lines 16-239 are drawn as screen rows 0-223, the vertical blank comes at
// line 240 + 574 cycles. The watchdog resets the machine 1,622,015 cycles
// after the last kick (one cycle less than eight frames).
#pragma once

#include <cstdint>

#include "runtime/types.h"

constexpr int64_t kCyclesPerLine = 768;
constexpr int kLinesPerFrame = 264;
constexpr int64_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;
constexpr int64_t kVblankCycle = 240 * kCyclesPerLine + 574;
constexpr int64_t kWatchdogPeriod = 1622015;
constexpr int kAudioFramesPerTransfer = 4096;

extern int64_t watchdog_deadline;
extern uint32_t framebuffer[kScreenWidth * kScreenHeight];

// `source` holds the checksums of the ROMs the table was translated from
// (runtime/translation_check.h); null files every row unchecked.
// The exit code: 0 after a normal end (the frame limit, a quit, a stop
// signal), 1 after a start-up failure or when any output the user asked for
// (screenshot, recording, WAV file, miss file) could not be written, 2 for
// a bad command line.
int runtime_main(int argc, char** argv, const GameDesc* game, const EntryPoint* table, uint64_t count,
                 const EntrySource* source = nullptr);
void run_until(int64_t target);
void watchdog_kick();
// The seven-call reset shared by power-on and the watchdog.
void machine_reset();
