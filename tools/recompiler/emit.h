// The translator's second stage: C++ text for a cut plan.
//
// One function per routine, named by its root address (r_XXXXXX); an entry
// switch of equality tests (a binary tree of ordered comparisons from ten
// entry points on) that ends in fatal_bad_entry; then, per guest
// instruction in address order, a comment with its address and
// disassembly, a label L_XXXXXX where something jumps to it, the cycle and
// instruction accounting, and one plain statement or helper call per
// operation. Everything a routine touches is declared by
// generated/m68k_helpers.h.
#pragma once

#include <string>
#include <vector>

#include "tools/recompiler/analyse.h"

std::string routine_name(uint32_t root);

// The definition of one routine.
std::string emit_routine(const GuestImage& image, const Routine& routine);

// The text of `units` files of routines (balanced by instruction count)
// and of the entry table.
// With a non-empty `ns` every routine, entry_table and entry_count lie in
// that namespace (several translated programs in one executable).
std::vector<std::string> emit_units(const GuestImage& image, const Plan& plan, int units, const std::string& title,
                                    const std::string& ns = "");
std::string emit_entry_table(const Plan& plan, const std::string& title, const std::string& ns = "");
