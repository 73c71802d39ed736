// The checks the translator makes on its own plan before writing anything:
// the entry table's invariants (every row names a routine whose switch
// holds that address and each routine's switch has exactly its rows; even
// addresses in one of the three code regions, one region per routine;
// ascending, each address once) and the property that keeps execution
// native: every constant address a routine stores in pc that could be an
// entry point is one (bytes that cannot be code aside: code found through a
// constant stops before them).
#pragma once

#include <string>
#include <vector>

#include "tools/recompiler/analyse.h"

// One line per violation; empty when the plan may be written. The bounds
// of `options` hold too: no routine has more entry points, and none holds
// more than its size bound plus one instruction's share.
std::vector<std::string> check_plan(const GuestImage& image, const Plan& plan, const AnalyseOptions& options = {});
