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

const ScriptButton script_buttons[23] = {
    {"up", 1, 0x01},     {"down", 1, 0x02},     {"left", 1, 0x04},    {"right", 1, 0x08},
    {"a", 1, 0x10},      {"b", 1, 0x20},        {"c", 1, 0x40},       {"d", 1, 0x80},
    {"p2up", 2, 0x01},   {"p2down", 2, 0x02},   {"p2left", 2, 0x04},  {"p2right", 2, 0x08},
    {"p2a", 2, 0x10},    {"p2b", 2, 0x20},      {"p2c", 2, 0x40},     {"p2d", 2, 0x80},
    {"start", 3, 0},     {"start2", 4, 0},      {"select", 5, 0},     {"coin", 6, 0},
    {"coin2", 7, 0},     {"service", 8, 0},     {"test", 9, 0},
};

ScriptItem* script_items;
int32_t script_item_count;
// Room in script_items; only valid while script_items is the array grown
// here (a caller may release it through script_clear).
static int32_t script_item_capacity;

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

namespace {

enum class Kind { flag, value };

struct OptionRow {
    const char* name;
    Kind kind;
};

const OptionRow kOptions[] = {
    {"--rom-path", Kind::value},   {"--bios-path", Kind::value}, {"--bios", Kind::value},
    {"--headless", Kind::flag},    {"--record", Kind::value},    {"--frames", Kind::value},
    {"--input", Kind::value},      {"--interp", Kind::flag},     {"--verify", Kind::flag},
    {"--dump-misses", Kind::value}, {"--scale", Kind::value},    {"--fullscreen", Kind::flag},
    {"--wav", Kind::value},        {"--mute", Kind::flag},       {"--screenshot", Kind::value},
};

// One number as scanf's "%ld" takes it: blanks, a sign, at least one
// digit. The value saturates far outside 32 bits instead of overflowing.
bool scan_number(const char** text, int64_t* value) {
    const char* p = *text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude < INT64_C(1) << 40) magnitude = magnitude * 10 + (*p - '0');
    }
    *value = negative ? -magnitude : magnitude;
    *text = p;
    return true;
}

// The leading decimal number of text as atol reads it (blanks, a sign,
// digits up to the first other character; no digits give 0), without
// atol's undefined overflow: false when the number lies outside [min, max].
bool leading_number(const char* text, int64_t min, int64_t max, int32_t* out) {
    int64_t value = 0;
    scan_number(&text, &value);   // no digits leave the 0
    if (value < min || value > max) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Stores one recognised option; false, after an "error: " line naming the
// option, its value and what is wrong with it, when the value is
// unacceptable.
bool apply_option(const char* name, const char* value, Options* out) {
    if (!std::strcmp(name, "--rom-path")) out->rom_path = value;
    else if (!std::strcmp(name, "--bios-path")) out->bios_path = value;
    else if (!std::strcmp(name, "--bios")) out->bios_file = value;
    else if (!std::strcmp(name, "--headless")) out->headless = 1;
    else if (!std::strcmp(name, "--record")) out->record_path = value;
    else if (!std::strcmp(name, "--frames")) {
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
        if (out->screenshot_count >= kMaxScreenshots) {
            std::fprintf(stderr, "error: --screenshot %s: at most %d screenshots\n", value, kMaxScreenshots);
            return false;
        }
        ScreenshotRequest& request = out->screenshots[out->screenshot_count];
        // Frames are counted from 0; a negative one would never be taken.
        if (!leading_number(value, 0, INT32_MAX, &request.frame)) {
            std::fprintf(stderr, "error: --screenshot %s: the frame must lie in 0..%d\n", value, INT32_MAX);
            return false;
        }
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
    std::memset(out, 0, sizeof *out);
    out->rom_path = "roms";
    out->bios_file = "sp-s2.sp1";
    out->scale = 3;
    out->frames = -1;
    const char* program = argc > 0 ? argv[0] : "emberdue";

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            print_usage(program);
            std::exit(0);
        }
        const OptionRow* row = nullptr;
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
    if (!out->bios_path) out->bios_path = out->rom_path;
    return 0;
}

int options_check_inputs(const Options& options, const GameDesc* game, const char* program) {
    NamedOutput outputs[kMaxOutputs];
    const int n = list_outputs(options, outputs);
    bool clash = false;
    auto check = [&](const std::string& shown, const std::string& path) {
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
        if (!name) return;
        const std::string path = std::string(dir) + "/" + name;
        check("the ROM file " + path, path);
    };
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
    for (const char* name : {options.bios_file, kSfixFile, kSm1File, kZoomFile}) rom(options.bios_path, name);
    if (options.input_path) check(std::string("--input ") + options.input_path, options.input_path);
    if (!clash) return 0;
    print_usage(program);
    return -1;
}

namespace {

// Sets the buttons named in list ('+'-separated); false names the first
// unknown name through *unknown.
bool parse_buttons(char* list, InputState* buttons, const char** unknown) {
    for (char* name = std::strtok(list, "+"); name; name = std::strtok(nullptr, "+")) {
        const ScriptButton* found = nullptr;
        for (const ScriptButton& row : script_buttons) {
            if (!std::strcmp(row.name, name)) {
                found = &row;
                break;
            }
        }
        if (!found) {
            *unknown = name;
            return false;
        }
        switch (found->kind) {
            case 1: buttons->p1 |= found->mask; break;
            case 2: buttons->p2 |= found->mask; break;
            case 3: buttons->start1 = 1; break;
            case 4: buttons->start2 = 1; break;
            case 5: buttons->select1 = 1; break;
            case 6: buttons->coin1 = 1; break;
            case 7: buttons->coin2 = 1; break;
            case 8: buttons->service = 1; break;
            case 9: buttons->test = 1; break;
        }
    }
    return true;
}

// Grows the list geometrically: one element per item would copy the whole
// list for every line, which some allocators make quadratic.
bool append_item(const ScriptItem& item) {
    if (!script_items) script_item_capacity = 0;
    if (script_item_count == script_item_capacity) {
        if (script_item_capacity == INT32_MAX) return false;
        const int32_t capacity = script_item_capacity < 16          ? 16
                                 : script_item_capacity > INT32_MAX / 2 ? INT32_MAX
                                                                        : script_item_capacity * 2;
        void* grown = std::realloc(script_items, sizeof(ScriptItem) * static_cast<size_t>(capacity));
        if (!grown) return false;
        script_items = static_cast<ScriptItem*>(grown);
        script_item_capacity = capacity;
    }
    script_items[script_item_count++] = item;
    return true;
}

// One physical line at a time, its comment dropped as it is read: a comment
// runs to the end of its line however long it is, and a long line stays
// one line.
struct LineReader {
    FILE* file;
    char* text = nullptr;   // the line up to its first '#', NUL-terminated
    size_t capacity = 0;
    bool out_of_memory = false;
};

bool reserve_line(LineReader* reader, size_t size) {
    if (size <= reader->capacity) return true;
    size_t capacity = reader->capacity < 256 ? 256 : reader->capacity;
    while (capacity < size) capacity *= 2;
    void* grown = std::realloc(reader->text, capacity);
    if (!grown) {
        reader->out_of_memory = true;
        return false;
    }
    reader->text = static_cast<char*>(grown);
    reader->capacity = capacity;
    return true;
}

// False at the end of the file (or on a failure the caller finds in the
// reader or the stream).
bool read_line(LineReader* reader) {
    size_t length = 0;
    bool comment = false;
    bool any = false;
    int c;
    while ((c = getc(reader->file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '#') comment = true;
        if (comment) continue;
        if (!reserve_line(reader, length + 2)) return false;
        reader->text[length++] = static_cast<char>(c);
    }
    if (!any || !reserve_line(reader, length + 1)) return false;
    reader->text[length] = '\0';
    return true;
}

// The first run of up to 199 characters that are not white space, as
// scanf's " %199s" takes it.
bool scan_word(const char** text, char (&word)[200]) {
    const char* p = *text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    size_t n = 0;
    while (p[n] && !std::isspace(static_cast<unsigned char>(p[n])) && n < sizeof word - 1) ++n;
    if (n == 0) return false;
    std::memcpy(word, p, n);
    word[n] = '\0';
    *text = p + n;
    return true;
}

bool fits_frame(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// One line's item, or -1 after its error line. 0 with *found false when the
// line is of neither form.
int parse_line(const char* path, long number, const char* line, ScriptItem* item, bool* found) {
    int64_t first = 0;
    int64_t last = 0;
    char list[200];
    const char* p = line;
    const char* q = line;
    bool single = false;
    *found = true;
    if (scan_number(&p, &first) && *p == '-' && (++p, scan_number(&p, &last)) && scan_word(&p, list)) {
        // FIRST-LAST BUTTONS
    } else if (scan_number(&q, &first) && scan_word(&q, list)) {
        single = true;   // FRAME BUTTONS: six frames
    } else {
        *found = false;
        return 0;
    }
    // Frames are 32-bit: a larger number must not wrap to a small one. A
    // single frame near the end keeps what is left of its six.
    if (single) last = first > INT32_MAX - 5 ? INT32_MAX : first + 5;
    if (!fits_frame(first) || !fits_frame(last)) {
        std::fprintf(stderr, "%s:%ld: frame number out of range\n", path, number);
        return -1;
    }
    // Frames count from 0, and a range that ends before it starts would
    // never press anything: both are mistakes, not lines to skip.
    if (first < 0) {
        std::fprintf(stderr, "%s:%ld: negative frame number\n", path, number);
        return -1;
    }
    if (last < first) {
        std::fprintf(stderr, "%s:%ld: frame range %lld-%lld ends before it starts\n", path, number,
                     static_cast<long long>(first), static_cast<long long>(last));
        return -1;
    }
    *item = ScriptItem{};
    item->first_frame = static_cast<int32_t>(first);
    item->last_frame = static_cast<int32_t>(last);
    const char* unknown = nullptr;
    if (!parse_buttons(list, &item->buttons, &unknown)) {
        std::fprintf(stderr, "%s:%ld: unknown button '%s'\n", path, number, unknown);
        return -1;
    }
    return 0;
}

}  // namespace

int load_input_script(const char* path) {
    FILE* file = regular_file_fopen(path);
    if (!file) return -1;
    LineReader reader{file};
    int result = 0;
    long number = 0;   // physical lines, every one counted
    while (result == 0 && read_line(&reader)) {
        ++number;
        const char* line = reader.text;
        // An editor's UTF-8 byte-order mark is not part of the first line.
        if (number == 1 && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0) line += 3;
        ScriptItem item;
        bool found = false;
        result = parse_line(path, number, line, &item, &found);
        if (result == 0 && found && !append_item(item)) {
            std::fprintf(stderr, "error: out of memory reading %s\n", path);
            result = -1;
        }
    }
    if (result == 0 && reader.out_of_memory) {
        std::fprintf(stderr, "error: out of memory reading %s\n", path);
        result = -1;
    } else if (result == 0 && std::ferror(file)) {
        std::fprintf(stderr, "error: cannot read %s\n", path);
        result = -1;
    }
    std::free(reader.text);
    std::fclose(file);
    return result;
}

void script_clear() {
    std::free(script_items);
    script_items = nullptr;
    script_item_count = 0;
    script_item_capacity = 0;
}

void script_apply(int64_t frame, InputState* input) {
    for (int32_t i = 0; i < script_item_count; ++i) {
        const ScriptItem& item = script_items[i];
        if (item.first_frame > frame || frame > item.last_frame) continue;
        const InputState& b = item.buttons;
        input->p1 |= b.p1;
        input->p2 |= b.p2;
        input->start1 |= b.start1;
        input->start2 |= b.start2;
        input->select1 |= b.select1;
        input->coin1 |= b.coin1;
        input->coin2 |= b.coin2;
        input->service |= b.service;
        input->test |= b.test;
    }
}
