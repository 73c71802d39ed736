// The translator's first stage: finding entry points and cutting routines.
//
// Entry points start from the reset and exception vectors of both vector
// tables, the cartridge header's jump entries at 0x122 (the only code in the
// header: the longs before them are text, sizes and pointers to data), and
// any extra addresses (the miss file); they grow by the constant addresses
// the code takes (LEA, PEA, MOVE.L #) that lead into a code region, since
// such an address is often called through a register later. It is as often
// an array or a string, so code found only that way stops where the bytes
// cannot be code (looks_like_data); a run that does go further lists the
// address in the miss file. Cutting a routine from a root follows
// straight-line flow and branches inside the root's region, nearest first
// up to a size bound; calls, jumps, returns, status-register writes and
// exceptions end a path, and where the bound stops it the path exits. Every
// constant address a routine exits to and every resume point it needs
// (return addresses of its calls, loop heads of its deadline checks, the
// instruction after a status-register write) becomes an entry point: of
// the routine itself when it is still free, of the first routine holding
// that instruction otherwise (either only while it has fewer than its
// bound of entry points), or the root of a new routine. Computed jumps
// through a compiler's PC-relative table of word offsets add the table's
// targets. Once every entry point has its routine, each routine keeps only
// the code its own entry points reach.
//
// An entry point is never an instruction the routines do not translate
// (TRAP, TRAPV, STOP, RESET, words reaching outside the region): exits to
// such an address leave it to the interpreter.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "tools/recompiler/image.h"
#include "tools/recompiler/insn.h"

struct Routine {
    uint32_t root = 0;
    CodeRegion region = kRegionNone;
    std::map<uint32_t, Insn> insns;   // held instructions by address
    std::set<uint32_t> entries;       // its entry points (root included)
};

struct Plan {
    std::vector<Routine> routines;
    std::map<uint32_t, size_t> owner;   // entry point -> routine index
};

// Bounds on one routine, so that the compiler's time and memory for each
// generated function stay bounded and the total grows in step with the
// guest code. Size counts instructions, a MOVEM also half a unit per
// register it moves (the emitter writes one access for each). A routine
// full of entry points takes no more: a later entry point inside its code
// joins another routine holding that code or roots one of its own, so that
// code the interpreter met at every branch target still becomes routines
// of bounded size. With these bounds a program of 100,000 instructions
// with an entry point every three has no routine text above 120 KB, and
// the demo's main loop (about 700 instructions) becomes two routines.
struct AnalyseOptions {
    size_t max_size = 400;      // instructions (weighted) held by one routine
    size_t max_entries = 128;   // entry points of one routine
};

// An instruction's share of a routine's size (AnalyseOptions::max_size),
// at most kMaxInsnSize.
size_t insn_size(const Insn& in);
constexpr size_t kMaxInsnSize = 9;

// Whether an address may be an entry point: even, in a code region, and the
// start of a translatable instruction.
bool entry_candidate(const GuestImage& image, uint32_t address);

// First of the cartridge header's four six-byte jump entries.
constexpr uint32_t kCartJumpEntries = 0x122;

// The roots every build starts from: the vectors and the cartridge's jump
// entries.
std::vector<uint32_t> initial_roots(const GuestImage& image);

// `late` roots (the miss file) are taken only once everything reachable
// from `roots` is cut, so that an address inside code some routine already
// holds joins that routine instead of rooting a copy of its code.
Plan analyse(const GuestImage& image, const std::vector<uint32_t>& roots, const std::vector<uint32_t>& late = {},
             const AnalyseOptions& options = {});

// Targets of a computed jump through a word-offset table, when the code
// before `jump` has the compiler's shape; empty otherwise. Where the load
// has that shape but no bound is found, up to `unbounded` entries, up to
// the first that leads out of the jump's region or to an odd address: what
// the table may hold, for a run's evidence to confirm.
std::vector<uint32_t> jump_table_targets(const GuestImage& image, const Routine& routine, const Insn& jump,
                                         size_t unbounded = 0);

// An address the instruction takes as a constant (LEA, PEA, MOVE.L #):
// code the program may call through a register later.
bool taken_constant(const Insn& in, uint32_t* address);

// Bytes that cannot be code a program runs: two zero words (ori.b #0,d0,
// which nobody writes: the fill of an array or of unused ROM) or eight
// characters of text. Code found only through a constant stops there.
bool looks_like_data(const GuestImage& image, uint32_t address);

// Whether translated code continues after `in` at the next instruction
// (it runs on, or is a conditional branch not taken), and whether the
// guest comes back there from an exception `in` raises (the handler of a
// zero divide or a failed CHK returns after the instruction).
bool falls_through(const Insn& in);
bool returns_after(const Insn& in);

// The addresses at which an instruction `plan` holds runs on into the
// next, leaving out those an exception also returns to.
std::set<uint32_t> fall_through_successors(const Plan& plan);

// Whether `routine` tests the deadline at the branch `insn` when taken to
// `target` (a backward branch to an instruction it holds).
bool is_loop_check(const Routine& routine, const Insn& insn, uint32_t target);
