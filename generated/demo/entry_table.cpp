#include "generated/demo/game.h"

const EntryPoint* const entry_table = nullptr;
const uint64_t entry_count = 0;
// No rows, so nothing to compare.
const EntrySource entry_source = {0, 0};
