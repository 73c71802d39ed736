#include "runtime/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/regular_file.h"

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

// Stores one recognised option; false when its value is unacceptable.
bool apply_option(const char* name, const char* value, Options* out) {
    if (!std::strcmp(name, "--rom-path")) out->rom_path = value;
    else if (!std::strcmp(name, "--bios-path")) out->bios_path = value;
    else if (!std::strcmp(name, "--bios")) out->bios_file = value;
    else if (!std::strcmp(name, "--headless")) out->headless = 1;
    else if (!std::strcmp(name, "--record")) out->record_path = value;
    else if (!std::strcmp(name, "--frames")) return leading_number(value, INT32_MIN, INT32_MAX, &out->frames);
    else if (!std::strcmp(name, "--input")) out->input_path = value;
    else if (!std::strcmp(name, "--interp")) out->interp = 1;
    else if (!std::strcmp(name, "--verify")) out->verify = 1;
    else if (!std::strcmp(name, "--dump-misses")) out->dump_misses_path = value;
    else if (!std::strcmp(name, "--scale")) return leading_number(value, 1, kMaxScale, &out->scale);
    else if (!std::strcmp(name, "--fullscreen")) out->fullscreen = 1;
    else if (!std::strcmp(name, "--wav")) out->wav_path = value;
    else if (!std::strcmp(name, "--mute")) out->mute = 1;
    else if (!std::strcmp(name, "--screenshot")) {
        const char* colon = std::strchr(value, ':');
        if (!colon || out->screenshot_count >= kMaxScreenshots) return false;
        ScreenshotRequest& request = out->screenshots[out->screenshot_count];
        // Frames are counted from 0; a negative one would never be taken.
        if (!leading_number(value, 0, INT32_MAX, &request.frame)) return false;
        request.path = colon + 1;
        ++out->screenshot_count;
    }
    return true;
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
        // A value option with nothing after it is as unknown as a typo.
        if (!row || (row->kind == Kind::value && i + 1 >= argc)) {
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
        if (out->frames >= 0 && out->screenshots[i].frame >= out->frames) {
            print_usage(program);
            return -1;
        }
    }
    if (!out->bios_path) out->bios_path = out->rom_path;
    return 0;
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

bool append_item(const ScriptItem& item) {
    void* grown = std::realloc(script_items, sizeof(ScriptItem) * (static_cast<size_t>(script_item_count) + 1));
    if (!grown) return false;
    script_items = static_cast<ScriptItem*>(grown);
    script_items[script_item_count++] = item;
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

}  // namespace

int load_input_script(const char* path) {
    FILE* file = regular_file_fopen(path);
    if (!file) return -1;
    char line[256];
    int line_number = 0;
    while (std::fgets(line, sizeof line, file)) {
        ++line_number;
        if (char* hash = std::strchr(line, '#')) *hash = '\0';
        int64_t first = 0;
        int64_t last = 0;
        char list[200];
        ScriptItem item{};
        const char* p = line;
        const char* q = line;
        if (scan_number(&p, &first) && *p == '-' && (++p, scan_number(&p, &last)) && scan_word(&p, list)) {
            // FIRST-LAST BUTTONS
        } else if (scan_number(&q, &first) && scan_word(&q, list)) {
            last = first + 5;   // FRAME BUTTONS: six frames
        } else {
            continue;
        }
        // Frames are 32-bit: a larger number must not wrap to a small one.
        if (!fits_frame(first) || !fits_frame(last)) {
            std::fprintf(stderr, "%s:%d: frame number out of range\n", path, line_number);
            std::fclose(file);
            return -1;
        }
        item.first_frame = static_cast<int32_t>(first);
        item.last_frame = static_cast<int32_t>(last);
        const char* unknown = nullptr;
        if (!parse_buttons(list, &item.buttons, &unknown)) {
            std::fprintf(stderr, "%s:%d: unknown button '%s'\n", path, line_number, unknown);
            std::fclose(file);
            return -1;
        }
        if (!append_item(item)) {
            std::fprintf(stderr, "error: out of memory reading %s\n", path);
            std::fclose(file);
            return -1;
        }
    }
    std::fclose(file);
    return 0;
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
