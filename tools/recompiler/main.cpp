// recomp: translates a ROM set's 68000 code into the C++ routines and the
// entry table of a build.
//
//   recomp --game NAME --rom-path DIR [--bios-path DIR] [--bios FILE]
//          [--misses FILE] [--units N] [--namespace NAME] --out DIR
//   recomp --raw FILE ... --out DIR
//
// --raw translates a flat binary loaded at address 0 (a 68000 test or
// benchmark program with its own vectors) in place of a ROM set.
//
// It reads the files the runtime loads for that game, takes the vectors,
// the cartridge header's jump entries and those of the miss file's
// addresses (written by a run with --dump-misses) that translated code is
// entered at as entry points (misses.h), cuts routines, checks the plan
// and writes DIR/routines_NN.cpp and DIR/entry_table.cpp, which records
// the checksums of the ROMs translated, as one set. Files whose text is
// unchanged are not rewritten; units numbered beyond --units that an
// earlier run wrote are removed.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated/demo/game.h"
#include "generated/emberdue/game.h"
#include "tools/recompiler/analyse.h"
#include "tools/recompiler/check.h"
#include "tools/recompiler/emit.h"
#include "tools/recompiler/files.h"
#include "tools/recompiler/misses.h"

namespace {

const char kUsage[] =
    "usage: recomp --game NAME --rom-path DIR [--bios-path DIR] [--bios FILE]\n"
    "              [--misses FILE] [--units N] [--namespace NAME] --out DIR\n"
    "       recomp --raw FILE [--misses FILE] [--units N] [--namespace NAME] --out DIR\n"
    "  --game NAME       the game description: demo or emberdue\n"
    "  --rom-path DIR    directory of the game's ROM files\n"
    "  --bios-path DIR   directory of the system ROM (default: the ROM directory)\n"
    "  --bios FILE       system ROM file name (default sp-s2.sp1)\n"
    "  --misses FILE     extra entry points, one hexadecimal address a line\n"
    "  --units N         number of routine files, 1-99 (default 16)\n"
    "  --namespace NAME  put the routines and the table in a C++ namespace\n"
    "  --raw FILE        translate a flat binary at address 0 instead of a ROM set\n"
    "  --out DIR         where to write routines_NN.cpp and entry_table.cpp\n";

constexpr uint64_t kMaxRawBytes = 0x100000;

// Bounds on what one translation may become, so that a miss file merged
// from too many runs (or not a miss file at all) is refused before the
// compiler spends hours on it. A game takes about 12,000 entry points and
// the large workload's second round 87,000 instructions (22 MB of C++);
// one run lists at most 65,536 addresses. 300,000 instructions are some
// 100 MB of C++.
constexpr size_t kMaxMissEntries = 65536;
constexpr size_t kMaxInstructions = 300000;

// The namespace goes into the generated code as it is: one identifier, or
// several joined by "::", and nothing else.
bool valid_namespace(const char* ns) {
    const char* p = ns;
    for (;;) {
        if (!(std::isalpha(static_cast<unsigned char>(*p)) || *p == '_')) return false;
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
        if (*p == 0) return true;
        if (p[0] != ':' || p[1] != ':') return false;
        p += 2;
    }
}

// --units: a whole number 1-99 (the units are numbered with two digits).
bool parse_units(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || v < 1 || v > 99) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char *game_name = nullptr, *rom = nullptr, *bios = nullptr, *bios_file = "sp-s2.sp1", *misses = nullptr,
               *out = nullptr, *raw = nullptr, *ns = "";
    int units = 16;
    for (int k = 1; k < argc; k++) {
        const char* a = argv[k];
        const char* v = k + 1 < argc ? argv[k + 1] : nullptr;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!v) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (!std::strcmp(a, "--game")) game_name = v;
        else if (!std::strcmp(a, "--rom-path")) rom = v;
        else if (!std::strcmp(a, "--bios-path")) bios = v;
        else if (!std::strcmp(a, "--bios")) bios_file = v;
        else if (!std::strcmp(a, "--misses")) misses = v;
        else if (!std::strcmp(a, "--out")) out = v;
        else if (!std::strcmp(a, "--units")) {
            if (!parse_units(v, &units)) units = 0;
        }
        else if (!std::strcmp(a, "--namespace")) ns = v;
        else if (!std::strcmp(a, "--raw")) raw = v;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
        ++k;
    }
    const GameDesc* game = nullptr;
    if (game_name && !std::strcmp(game_name, "demo")) game = &demo_game;
    if (game_name && !std::strcmp(game_name, "emberdue")) game = &emberdue_game;
    if ((!raw && (!game || !rom)) || !out || units < 1 || (*ns && !valid_namespace(ns))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!bios) bios = rom;

    GuestImage image;
    if (raw) {
        std::string code;
        if (read_small_file(raw, kMaxRawBytes, &code) != 0) return 1;
        if (code.empty()) {
            std::fprintf(stderr, "error: %s is empty\n", raw);
            return 1;
        }
        image.prom.assign(0x100000, 0xFF);
        std::copy(code.begin(), code.end(), image.prom.begin());
        image.sysrom.assign(0x20000, 0xFF);
    } else if (image_load(image, game, rom, bios, bios_file) != 0) {
        return 1;
    }
    const std::vector<uint32_t> roots = initial_roots(image);
    std::vector<uint32_t> late;
    if (misses && read_misses(misses, &late) != 0) return 1;
    MissSelection selection = choose_misses(image, roots, late);
    if (selection.entries.size() > kMaxMissEntries) {
        std::fprintf(stderr,
                     "error: %s: %zu of its addresses would be entry points, more than %zu; nothing written "
                     "(translate from the miss file of fewer runs)\n",
                     misses, selection.entries.size(), kMaxMissEntries);
        return 1;
    }
    const Plan plan = analyse_with_misses(image, roots, &selection);
    size_t insns = 0;
    for (const Routine& r : plan.routines) insns += r.insns.size();
    if (insns > kMaxInstructions) {
        std::fprintf(stderr,
                     "error: the translation would hold %zu guest instructions in %zu routines, more than %zu; "
                     "nothing written%s\n",
                     insns, plan.routines.size(), kMaxInstructions,
                     misses ? " (translate from the miss file of fewer runs)" : "");
        return 1;
    }
    std::vector<std::string> errors = check_plan(image, plan);
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "error: %s\n", e.c_str());
        return 1;
    }
    // Refused before anything is written: a stale unit that is not ours.
    std::vector<std::string> stale;
    if (find_stale_units(out, units, &stale) != 0) return 1;
    const std::string title = raw ? raw : game->title;
    std::vector<std::string> texts = emit_units(image, plan, units, title, ns, &errors);
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "error: %s\n", e.c_str());
        return 1;
    }
    std::vector<OutputFile> files;
    for (size_t k = 0; k < texts.size(); k++) files.push_back({unit_file_name(static_cast<int>(k)), std::move(texts[k])});
    files.push_back({"entry_table.cpp", emit_entry_table(plan, image_source(image), title, ns)});
    if (write_file_set(out, files, stale) != 0) return 1;
    if (misses) std::fputs(miss_summary(misses, selection).c_str(), stdout);
    std::printf("[recomp] %s: %zu routines, %zu entry points, %zu instructions\n", raw ? raw : game->set_name,
                plan.routines.size(), plan.owner.size(), insns);
    return 0;
}
