// The demo build: our own ROM set's game description and the entry table
// (empty until the translator makes one from the built ROM).
#pragma once

#include <cstdint>

#include "runtime/types.h"

extern const GameDesc demo_game;
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
// CRC-32 of the ROMs the table was translated from.
extern const EntrySource entry_source;
