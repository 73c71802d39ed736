// What a miss file gives the translation.
//
// The runtime lists every address at which its dispatcher found no routine
// and handed the machine to the interpreter, and every jump the interpreter
// made. Most of those are not places translated code is ever entered at:
// the interpreter stops wherever a slice ends (a deadline, a line of 768
// cycles, the return from an interrupt it took in mid-block), and the
// dispatcher takes over again at that instruction, in the middle of
// straight code. Once that code is translated, a routine runs through
// those addresses, since routines stop only at control flow, and the
// dispatcher accepts interrupts only between routine calls, so a return
// address is always a place a routine left at.
//
// So an address is taken as an entry point unless an instruction that the
// build translates falls into it (runs on into it, or is a conditional
// branch not taken there), held by a routine whose own entry points reach
// it without entering at the address itself. Where the instruction before
// is not translated (TRAP, STOP, RESET, TRAPV, code outside the regions,
// code no entry point reaches) the interpreter may still run into the
// address and stop there, so it stays. So does the address after a divide
// or CHK: the exception's handler returns there. And so does one that a
// translated computed jump may lead to: the case of a switch that the case
// before it falls into (where the translator finds no bound for the
// switch's table, so that the cases are not entry points anyway), or an
// instruction of straight code that a jump adding an index to a known
// address enters at an offset computed at run time (an unrolled loop).
// A jump through a register whose address the translator cannot follow
// back to a constant gives no such hint.
//
// Addresses the routines cannot serve are left to the interpreter and
// counted by reason: odd ones, those outside the code regions, the bank
// window above 0x21FFFF (whose bank the runtime cannot tell from the
// address), the system ROM's mirrors, and the instructions routines never
// translate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/recompiler/analyse.h"

enum MissVerdict {
    kMissEntry,          // an entry point of the build
    kMissFallThrough,    // translated code falls into it
    kMissOdd,
    kMissOutside,        // the vector page, RAM, devices, beyond 0xFFFFFF
    kMissWindowHigh,     // bank window 0x220000-0x2FFFFF
    kMissSysromMirror,   // 0xC20000-0xCFFFFF
    kMissUntranslated,   // TRAP, TRAPV, STOP, RESET, words beyond the region
    kMissVerdicts
};

// The miss file's addresses, sorted, each once. 0, or -1 after an
// "error: " line. Lines without a hexadecimal number are skipped with a
// warning naming the line.
int read_misses(const char* path, std::vector<uint32_t>* out);

struct MissSelection {
    std::vector<uint32_t> entries;        // the late roots for analyse()
    std::vector<uint32_t> fall_through;   // left out: translated code falls into them
    size_t counts[kMissVerdicts] = {};    // each address of the file once
};

// The verdict on each of `misses` (sorted, distinct) for a build whose
// other roots are `roots`: the addresses the routines cannot serve by
// reason, and of the others the fewest entry points, in ascending order,
// from which translated code falls into the rest.
MissSelection choose_misses(const GuestImage& image, const std::vector<uint32_t>& roots,
                            const std::vector<uint32_t>& misses);

// The plan from `roots` and the selection's entry points. Routines are cut
// with bounds, so an address the choice left out may still not be fallen
// into by what the plan holds: it is taken as an entry point after all and
// the plan made again.
Plan analyse_with_misses(const GuestImage& image, const std::vector<uint32_t>& roots, MissSelection* selection,
                         const AnalyseOptions& options = {});

// The summary line for standard output: how many addresses the file
// listed, how many are entry points, and the rest by reason.
std::string miss_summary(const char* path, const MissSelection& selection);
