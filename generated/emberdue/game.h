// What this build was made from: the game description and the entry table
// of its recompiled routines.
#pragma once

#include <cstdint>

#include "runtime/types.h"

extern const GameDesc emberdue_game;
// No rows until the translator has run over the user's own ROM files: the
// whole game then runs in the interpreter.
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
// CRC-32 of the program ROM and system ROM the table was translated from:
// routines of a region whose loaded files differ are not called.
extern const EntrySource entry_source;
