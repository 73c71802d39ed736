// System I/O byte ports 0x300000-0x3FFFFF (inputs, watchdog, sound latch,
// system latch, calendar clock) as the 68000 sees them.
#pragma once

#include <cstdint>

#include "runtime/types.h"

uint8_t sysio_read(uint32_t address);
void sysio_write(uint32_t address, uint8_t value);
void sysio_reset(int cabinet);
void sysio_set_inputs(const InputState* inputs);
// Host local time as BCD: year, month, day, weekday, hours, minutes, seconds.
uint64_t rtc_now_bcd();
