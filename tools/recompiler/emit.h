// The translator's second stage: C++ text for a cut plan.
//
// One function per routine, named by its root address (r_XXXXXX): host
// locals for the guest registers it uses (d0-d7, a0-a7), its flags (`f`)
// and the two counters (`clk`); an entry switch that ends in
// fatal_bad_entry (up to four entry points a switch on pc, from five on pc
// hashed into a dense switch whose cases compare the full pc); then, per
// guest instruction in address order, a comment with its address and
// disassembly, a label L_XXXXXX where something jumps to it, and one plain
// statement or helper call per operation. The cycles and counts of a run of
// instructions are added to `clk` together where the clock must be exact
// (labels, exits, deadline checks, exceptions, status-register writes); an
// access in between hands the part not yet added to its out-of-line half.
// Every exit stores pc and goes to `leave`, which writes the locals back;
// exceptions and status-register writes write back before their call.
//
// Traces. An entry point from which a path leaves the routine within the
// nearest 48 instructions, through code that neither raises nor writes SR,
// gets its own copy of the instructions on such paths (labels
// TXXXXXX_YYYYYY, exit `leave_TXXXXXX`), when that copy names fewer
// registers than the routine or assigns fewer: it loads only the registers
// it names and writes back only those it assigns. A path that runs on past
// the copy loads the routine's other registers (untouched in the machine
// until then) and continues in the body at a label (SXXXXXX_YYYYYY, then
// L_YYYYYY), where the body's clock is exact. The entry switch sends traced
// entry points to their copies (T_XXXXXX) before the body's registers are
// loaded; a routine whose entry points all have copies and none runs on
// has no body. A routine with more than one entry point in eight
// instructions keeps copies for at most half its instructions (the
// shortest) unless all of them and the body fit in one and a half times
// its instructions: many entry points would otherwise copy the same
// stretches many times. A loop head entered only after a deadline exit keeps its
// copy too: the body is then entered at fewer places, and the compiler
// makes measurably faster code of its loops.
//
// Everything a routine touches is declared by generated/m68k_helpers.h.
#pragma once

#include <string>
#include <vector>

#include "tools/recompiler/analyse.h"

std::string routine_name(uint32_t root);

// The bound on one routine's text. The analysis bounds a routine's size
// and entry points (AnalyseOptions) and the traces are bounded (above),
// which keeps routines far below it: the largest measured is about 120 KB. A routine whose text with traces would
// pass it is written without them; one that passes it even so is an error.
constexpr size_t kMaxRoutineBytes = 256 * 1024;

// The definition of one routine.
std::string emit_routine(const GuestImage& image, const Routine& routine);

// The text of `units` files of routines and of the entry table with the
// checksums of what it was made from (entry_source). The routines go in
// root order, cut into units of about the same size of text (units.cpp):
// each boundary at the routine whose root hashes lowest near its share of
// the text, so that a routine that changes moves no boundary but its own
// unit's. `title` names
// the program in the files' first comment, quoted. With a non-empty `ns`
// (one C++ identifier, or several joined by "::") every routine,
// entry_table, entry_count and entry_source lie in that namespace (several
// translated programs in one executable). Routines above kMaxRoutineBytes
// add a line each to `errors`.
std::vector<std::string> emit_units(const GuestImage& image, const Plan& plan, int units, const std::string& title,
                                    const std::string& ns = "", std::vector<std::string>* errors = nullptr);
std::string emit_entry_table(const Plan& plan, const EntrySource& source, const std::string& title,
                             const std::string& ns = "");

// Outside text (a file name, a title) as a C++ string literal, quotes
// included, safe in a string and in a comment of either kind: backslash and
// quote escaped, every other byte outside printable ASCII and the '/' of a
// "*/" as three-digit octal escapes, so no newline, line splice or comment
// end can reach the generated source.
std::string quoted_text(const std::string& text);
