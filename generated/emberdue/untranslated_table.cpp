// The entry table until a translation round writes entry_table.cpp beside
// this file: no rows, so everything runs in the interpreter.
#include "generated/emberdue/game.h"

const EntryPoint* const entry_table = nullptr;
const uint64_t entry_count = 0;
// No rows, so nothing to compare.
const EntrySource entry_source = {0, 0};
