// Counts the 68000 program's word and long accesses, and those at an odd
// address, which the real CPU cannot make and our runtime would silently
// align down. Linking the odd_access_count object library wraps the
// interpreter's memory callbacks at link time, so every access the program
// makes passes through the count with its raw address (the interpreter is
// given no pages to reach memory directly).
#pragma once

#include <cstdint>

struct OddAccessCount {
    uint64_t accesses = 0;              // word and long accesses seen
    uint64_t odd = 0;                   // of those, at an odd address
    uint32_t first_odd = 0xFFFFFFFF;    // the first odd address seen
};

// The count since the process started.
const OddAccessCount& odd_access_count();
