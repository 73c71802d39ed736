// System I/O byte ports 0x300000-0x3FFFFF (inputs, watchdog, sound latch,
// system latch, calendar clock) as the 68000 sees them.
#pragma once

#include <cstdint>
#include <ctime>

#include "runtime/types.h"

uint8_t sysio_read(uint32_t address);
void sysio_write(uint32_t address, uint8_t value);
void sysio_reset(int cabinet);
void sysio_set_inputs(const InputState* inputs);
// Host local time in the calendar clock's 48-bit layout, from bit 0 up:
// seconds, minutes, hours, day of month (two BCD digits each), weekday
// (0 = Sunday), month as a plain 1-12, year modulo 100 (two BCD digits).
uint64_t rtc_now_bcd();
// The same layout for a broken-down time.
uint64_t rtc_bcd_from_tm(const std::tm& t);
// For tests that compare two runs frame by frame: from now on the calendar
// reads `bcd` (layout above) instead of the host's time, so both runs see
// the same date whenever they latch it. rtc_use_host_time goes back to the
// host's clock. No command-line option reaches this.
void rtc_fix_time(uint64_t bcd);
void rtc_use_host_time();
