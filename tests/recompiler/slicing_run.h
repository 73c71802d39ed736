// The slicing program (snippets/slicing.S) run by the runtime's dispatcher
// over a flat 16 MB behind the page tables, the video registers out of
// line for the interrupt acknowledge: slices of uneven length that end in
// the middle of its straight code, and a level-1 interrupt raised every
// few slices, which the dispatcher accepts wherever the slice left it.
// The same run for the translation from the vectors (whose miss file the
// next translation reads) and for that next translation.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/types.h"

// Where the program keeps its results in work RAM.
constexpr uint32_t kSlicingPasses = 0x100000;    // long, one per turn of the loop
constexpr uint32_t kSlicingTicks = 0x100004;     // long, one per interrupt
constexpr uint32_t kSlicingReturns = 0x100100;   // longs: where each interrupt returned

// The program's own table of its loop: first instruction, closing branch,
// return address of its call, inner loop's head.
constexpr uint32_t kSlicingLayout = 0xC0;

// The length of both rounds' runs.
constexpr int kSlicingSlices = 3000;

// Loads the program and runs `slices` slices from reset under `table`,
// every block under the verifier when `verify` is set. false when the
// program cannot be read.
bool slicing_run(const EntryPoint* table, uint64_t count, int verify, int slices);

// A long of guest memory after the run.
uint32_t slicing_peek32(uint32_t address);
