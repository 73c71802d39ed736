/*
 * Turns the command line into an Options record and refuses runs whose files would overwrite one
 * another. parse_options sets the defaults, looks each argument up in kOptions to learn whether a
 * value follows, and lets apply_option store it; checks that depend on several options wait until
 * the loop is done. options_check_inputs is a separate, later step because it needs the game's
 * file lists and the finished directory paths. Both list the outputs through list_outputs and
 * compare file identities, not spellings. Paths are kept as pointers into argv, so argv must
 * outlive the Options.
 */
#include "runtime/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/regular_file.h"
#include "runtime/file_identity.h"
#include "runtime/rom.h"

// This is a printf format whose one conversion takes the program name; a literal percent sign
// added to the text would have to be doubled.
static const char kUsage[] =
    "usage: %s [options]\n"
    "  --rom-path DIR        game ROM files (default: roms)\n"
    "  --bios-path DIR       system ROM files (default: the ROM path)\n"
    "  --bios FILE           system ROM (default: sp-s2.sp1, MVS Asia/Europe)\n"
    "  --headless            no window; run as fast as possible\n"
    "  --record FILE.mp4     pipe frames to ffmpeg\n"
    "  --frames N            stop after N frames\n"
    "  --screenshot N:FILE   save frame N as PNG (repeatable)\n"
    "  --input FILE          scripted input (see docs/running.md)\n"
    "  --interp              run everything in the interpreter\n"
    "  --verify              re-run every recompiled block in the interpreter and compare\n"
    "  --dump-misses FILE    write interpreted entry points for the recompiler\n"
    "  --scale N             window scale (default 3)\n"
    "  --fullscreen          fullscreen, 4:3 letterboxed\n"
    "  --wav FILE            write the audio to a WAV file\n"
    "  --mute                no sound from the window\n";

void print_usage(const char* program) {
    std::fprintf(stderr, kUsage, program);
}

// Works on a local pointer and stores both results only once a digit has been seen, so a failed
// scan leaves *value as the caller set it; leading_number relies on that for its 0.
bool options_scan_number(const char** text, int64_t* value) {
    const char* p = *text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once the magnitude reaches 2^40, further digits are still consumed but no longer added.
        // The largest result stays below 10 * 2^40, far inside 64 bits, yet beyond every 32-bit
        // limit, so range checks still refuse it: of fifteen nines, thirteen are added and two
        // skipped.
        if (magnitude < INT64_C(1) << 40) magnitude = magnitude * 10 + (*p - '0');
    }
    *value = negative ? -magnitude : magnitude;
    *text = p;
    return true;
}

namespace {

enum class Kind { flag, value };

struct OptionRow {
    const char* name;
    Kind kind;
};

// Each name here needs a matching branch in apply_option, which returns true for a name it does
// not handle. The kind matters too: a flag row hands apply_option a null value, which the number
// and screenshot branches would dereference.
const OptionRow kOptions[] = {
    {"--rom-path", Kind::value},   {"--bios-path", Kind::value}, {"--bios", Kind::value},
    {"--headless", Kind::flag},    {"--record", Kind::value},    {"--frames", Kind::value},
    {"--input", Kind::value},      {"--interp", Kind::flag},     {"--verify", Kind::flag},
    {"--dump-misses", Kind::value}, {"--scale", Kind::value},    {"--fullscreen", Kind::flag},
    {"--wav", Kind::value},        {"--mute", Kind::flag},       {"--screenshot", Kind::value},
};

// The leading decimal number of text as atol reads it (blanks, a sign,
// digits up to the first other character; no digits give 0), without
// atol's undefined overflow: false when the number lies outside [min, max].
bool leading_number(const char* text, int64_t min, int64_t max, int32_t* out) {
    int64_t value = 0;
    options_scan_number(&text, &value);   // no digits leave the 0
    // The callers' bounds all lie within 32 bits, so the cast below loses nothing. On failure *out
    // keeps its earlier content.
    if (value < min || value > max) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Stores one recognised option; false, after an "error: " line naming the
// option, its value and what is wrong with it, when the value is
// unacceptable.
bool apply_option(const char* name, const char* value, Options* out) {
    // A repeated option overwrites the earlier one, except --screenshot, which appends.
    if (!std::strcmp(name, "--rom-path")) out->rom_path = value;
    else if (!std::strcmp(name, "--bios-path")) out->bios_path = value;
    else if (!std::strcmp(name, "--bios")) out->bios_file = value;
    else if (!std::strcmp(name, "--headless")) out->headless = 1;
    else if (!std::strcmp(name, "--record")) out->record_path = value;
    else if (!std::strcmp(name, "--frames")) {
        // Text without digits reads as 0, which is in range here and means a run of no frames.
        if (leading_number(value, INT32_MIN, INT32_MAX, &out->frames)) return true;
        std::fprintf(stderr, "error: --frames %s: the frame count must lie in %d..%d (negative: no limit)\n", value,
                     INT32_MIN, INT32_MAX);
        return false;
    }
    else if (!std::strcmp(name, "--input")) out->input_path = value;
    else if (!std::strcmp(name, "--interp")) out->interp = 1;
    else if (!std::strcmp(name, "--verify")) out->verify = 1;
    else if (!std::strcmp(name, "--dump-misses")) out->dump_misses_path = value;
    else if (!std::strcmp(name, "--scale")) {
        // Text without digits reads as 0 and is refused here, since the lower bound is 1.
        if (leading_number(value, 1, kMaxScale, &out->scale)) return true;
        std::fprintf(stderr, "error: --scale %s: the window scale must lie in 1..%d\n", value, kMaxScale);
        return false;
    }
    else if (!std::strcmp(name, "--fullscreen")) out->fullscreen = 1;
    else if (!std::strcmp(name, "--wav")) out->wav_path = value;
    else if (!std::strcmp(name, "--mute")) out->mute = 1;
    else if (!std::strcmp(name, "--screenshot")) {
        const char* colon = std::strchr(value, ':');
        if (!colon) {
            std::fprintf(stderr, "error: --screenshot %s: expected N:FILE\n", value);
            return false;
        }
        // Tested before the slot is touched: with 64 requests stored, the next index would lie
        // past the array.
        if (out->screenshot_count >= kMaxScreenshots) {
            std::fprintf(stderr, "error: --screenshot %s: at most %d screenshots\n", value, kMaxScreenshots);
            return false;
        }
        // The slot is filled in place but counts only after the increment below, so a refused
        // frame leaves no half-filled request in the list.
        ScreenshotRequest& request = out->screenshots[out->screenshot_count];
        // Frames are counted from 0; a negative one would never be taken.
        if (!leading_number(value, 0, INT32_MAX, &request.frame)) {
            std::fprintf(stderr, "error: --screenshot %s: the frame must lie in 0..%d\n", value, INT32_MAX);
            return false;
        }
        // The split is at the first colon, so the file name may contain others: "30:a:b.png" gives
        // frame 30 and path "a:b.png". The number scan above stopped at that colon or earlier.
        request.path = colon + 1;
        ++out->screenshot_count;
    }
    return true;
}

// One output the command line asks for, and the option as the user wrote it.
struct NamedOutput {
    std::string shown;   // "--wav a.wav", "--screenshot 30:a.png", ...
    int32_t frame;       // screenshots: the frame; the others -1
    FileIdentity file;
};

// The 3 stands for --record, --wav and --dump-misses, giving 67 in all. list_outputs does not
// check its index, so another kind of output must raise this number.
constexpr int kMaxOutputs = kMaxScreenshots + 3;

// The outputs the command line asks for; returns how many.
int list_outputs(const Options& options, NamedOutput (&outputs)[kMaxOutputs]) {
    int n = 0;
    auto add = [&](std::string shown, const char* path, int32_t frame) {
        outputs[n].shown = std::move(shown);
        outputs[n].frame = frame;
        outputs[n].file = file_identity(path);
        ++n;
    };
    if (options.record_path) add(std::string("--record ") + options.record_path, options.record_path, -1);
    if (options.wav_path) add(std::string("--wav ") + options.wav_path, options.wav_path, -1);
    if (options.dump_misses_path)
        add(std::string("--dump-misses ") + options.dump_misses_path, options.dump_misses_path, -1);
    for (int i = 0; i < options.screenshot_count; ++i) {
        const ScreenshotRequest& request = options.screenshots[i];
        add("--screenshot " + std::to_string(request.frame) + ":" + request.path, request.path, request.frame);
    }
    return n;
}

// True, after an "error: " line naming both options, when two outputs of
// the run would write one file: the last writer would silently destroy
// what the first wrote. Two screenshots of the same frame write the same
// picture and may share a file.
bool shared_output(const Options& options) {
    NamedOutput outputs[kMaxOutputs];
    const int n = list_outputs(options, outputs);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const NamedOutput& a = outputs[i];
            const NamedOutput& b = outputs[j];
            // The test for a non-negative frame is needed because the other outputs all carry -1:
            // without it, --record and --wav would count as the same frame and never be compared.
            if (a.frame >= 0 && a.frame == b.frame) continue;
            if (!same_file(a.file, b.file)) continue;
            std::fprintf(stderr, "error: %s and %s name the same file\n", a.shown.c_str(), b.shown.c_str());
            return true;
        }
    }
    return false;
}

}  // namespace

int parse_options(int argc, char** argv, Options* out) {
    // Zeroing makes every path null, which is how list_outputs and the bios_path default below
    // recognise an option that was not given.
    std::memset(out, 0, sizeof *out);
    out->rom_path = "roms";
    out->bios_file = "sp-s2.sp1";
    out->scale = 3;
    // Zero would not do as the default, since it asks for a run of no frames.
    out->frames = -1;
    const char* program = argc > 0 ? argv[0] : "emberdue";

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Help acts as soon as the loop reaches it, so later arguments are not examined. After a
        // value option it is simply that option's value: "--wav --help" names a file.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            print_usage(program);
            std::exit(0);
        }
        const OptionRow* row = nullptr;
        // Names are compared whole, so --bios does not match --bios-path, and as no name occurs
        // twice the loop needs no early exit.
        for (const OptionRow& candidate : kOptions) {
            if (!std::strcmp(arg, candidate.name)) row = &candidate;
        }
        if (!row) {
            std::fprintf(stderr, "error: unknown option '%s'\n", arg);
            print_usage(program);
            return -1;
        }
        if (row->kind == Kind::value && i + 1 >= argc) {
            std::fprintf(stderr, "error: %s needs a value\n", arg);
            print_usage(program);
            return -1;
        }
        // Steps over the value so that the loop does not read it as an option. It is taken as it
        // stands, even when it begins with a dash, which is what lets "--frames -1" work.
        const char* value = row->kind == Kind::value ? argv[++i] : nullptr;
        if (!apply_option(arg, value, out)) {
            print_usage(program);
            return -1;
        }
    }
    // A screenshot of a frame the run never reaches would be a request
    // silently dropped.
    for (int i = 0; i < out->screenshot_count; ++i) {
        const ScreenshotRequest& request = out->screenshots[i];
        // Checked after the loop because --frames may follow the screenshot on the command line.
        // Frames count from 0, so with --frames 100 frame 99 is accepted and frame 100 refused.
        if (out->frames >= 0 && request.frame >= out->frames) {
            std::fprintf(stderr, "error: --screenshot %d:%s: frame %d is never reached; --frames %d ",
                         request.frame, request.path, request.frame, out->frames);
            if (out->frames == 0) std::fprintf(stderr, "runs no frame\n");
            else std::fprintf(stderr, "runs frames 0..%d\n", out->frames - 1);
            print_usage(program);
            return -1;
        }
    }
    if (shared_output(*out)) {
        print_usage(program);
        return -1;
    }
    // Set only now, so that the fallback follows the final --rom-path wherever it stood.
    // options_check_inputs builds paths from this field and needs it non-null.
    if (!out->bios_path) out->bios_path = out->rom_path;
    return 0;
}

int options_check_inputs(const Options& options, const GameDesc* game, const char* program) {
    NamedOutput outputs[kMaxOutputs];
    const int n = list_outputs(options, outputs);
    bool clash = false;
    auto check = [&](const std::string& shown, const std::string& path) {
        // After the first clash the remaining calls return at once, so the loops below can run on
        // and still only one error line appears.
        if (clash) return;
        // An input that is not there is its loader's to report; there is
        // nothing of it to lose.
        const FileIdentity input = file_identity(path.c_str());
        if (!input.exists) return;
        for (int i = 0; i < n && !clash; ++i) {
            if (!same_file(outputs[i].file, input)) continue;
            std::fprintf(stderr, "error: %s and %s name the same file\n", outputs[i].shown.c_str(), shown.c_str());
            clash = true;
        }
    };
    auto rom = [&](const char* dir, const char* name) {
        // Absent names are filtered here, because appending a null pointer to a std::string is
        // undefined.
        if (!name) return;
        // Joined the same way as in rom_open, so that the file compared is the one the loader will
        // open.
        const std::string path = std::string(dir) + "/" + name;
        check("the ROM file " + path, path);
    };
    // A null name ends the list, the same rule by which rom_load_region walks it; the sprite pairs
    // and V ROMs below end likewise.
    for (const PromLoad& piece : game->prom_loads) {
        if (!piece.file) break;
        rom(options.rom_path, piece.file);
    }
    for (const CromPair& pair : game->crom_pairs) {
        if (!pair.first) break;
        rom(options.rom_path, pair.first);
        rom(options.rom_path, pair.second);
    }
    rom(options.rom_path, game->srom_file);
    rom(options.rom_path, game->mrom_file);
    for (const char* name : game->vrom_files) {
        if (!name) break;
        rom(options.rom_path, name);
    }
    // These four come from the system ROM directory, which may differ from the game's.
    for (const char* name : {options.bios_file, kSfixFile, kSm1File, kZoomFile}) rom(options.bios_path, name);
    // The script path is used as given, with no directory put before it.
    if (options.input_path) check(std::string("--input ") + options.input_path, options.input_path);
    if (!clash) return 0;
    print_usage(program);
    return -1;
}

