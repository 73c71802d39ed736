// The command line and the scripted-input file.
//
// Numbers are read as atol reads them (a leading number, anything after it
// ignored, no number at all is 0), but a value that does not fit its field
// is a bad command line rather than a silent wrap: --frames must fit 32
// bits (negative: no limit), --scale must lie in 1..kMaxScale, and a
// screenshot frame in 0..2^31-1 and below --frames when that is given.
//
// Two outputs (--record, --wav, --dump-misses, a screenshot) that would
// write one file are a bad command line, however the file is named (a
// relative path, a symbolic or a hard link), so that no output silently
// replaces another; two screenshots of one frame may share a file. So is
// an output that names a file the run reads (options_check_inputs).
//
// A script line is "FIRST-LAST BUTTONS" or "FRAME BUTTONS" (six frames, as
// many as fit below 2^31), buttons joined by '+', '#' starting a comment
// that runs to the end of its line. Lines are read whole, however long,
// and counted as they stand in the file; a UTF-8 byte-order mark before
// the first is skipped. Items are ORed into the frame's inputs on top of
// what the player holds. A frame number that does not fit 32 bits, a
// negative one or a range that ends before it starts fails the script
// with its line number. The script must be a regular file.
#pragma once

#include <cstdint>

#include "runtime/types.h"

struct ScreenshotRequest {
    int32_t frame;
    const char* path;   // the text after the first ':'
};

constexpr int kMaxScreenshots = 64;
// SDL refuses windows wider or taller than 16,384 pixels: 320 x 51 = 16,320.
constexpr int kMaxScale = 51;

struct Options {
    const char* rom_path;
    const char* bios_path;
    const char* record_path;
    const char* input_path;
    const char* dump_misses_path;
    const char* bios_file;
    const char* wav_path;
    int32_t headless;
    int32_t interp;
    int32_t verify;
    int32_t scale;
    int32_t mute;
    int32_t fullscreen;
    int32_t frames;     // -1: no limit
    ScreenshotRequest screenshots[kMaxScreenshots];
    int32_t screenshot_count;
};

struct ScriptItem {
    int32_t first_frame;
    int32_t last_frame;   // inclusive
    InputState buttons;
};

struct ScriptButton {
    const char* name;
    int kind;      // 1: OR mask into p1, 2: into p2, 3-9: set one status byte
    uint8_t mask;
};

extern const ScriptButton script_buttons[23];
extern ScriptItem* script_items;
extern int32_t script_item_count;

// 0, or -1 after one "error: " line naming the argument and what is wrong
// with it (an unknown option, a value option without its value, a value out
// of range, two outputs naming one file), then the usage text. --help and
// -h exit(0).
int parse_options(int argc, char** argv, Options* out);
void print_usage(const char* program);
// One number as scanf's "%ld" takes it (blanks, a sign, at least one
// digit), saturating far outside 32 bits instead of overflowing; *text
// moves past it. False, *text unmoved, when there is none.
bool options_scan_number(const char** text, int64_t* value);
// 0, or -1 after an "error: " line naming both and the usage text when an
// output (--record, --wav, --dump-misses, a screenshot) names a file the
// run reads: a ROM file of either set or the --input script, however it is
// named (see runtime/file_identity.h). The miss file is read and rewritten
// on purpose and is no input here. Call after parse_options.
int options_check_inputs(const Options& options, const GameDesc* game, const char* program);
// Appends the file's items to script_items; 0, or -1 after one error line
// ("error: cannot open %s", "error: %s is not a regular file", or
// "%s:%d: unknown button '%s'" / "%s:%d: frame number out of range" /
// "%s:%d: negative frame number" / "%s:%d: frame range F-L ends before it
// starts"); the items of the lines before stay in the list.
int load_input_script(const char* path);
// Empties script_items and releases it.
void script_clear();
// ORs every item active in `frame` into input (select2 is never set). Its
// cost follows the items that cover the frame, not the script's length,
// while frames come in order; an earlier frame than the last one costs a
// pass from the start.
void script_apply(int64_t frame, InputState* input);
// Builds what script_apply needs for the items now in script_items, so that
// no frame allocates; script_apply does it itself after items were added
// or cleared.
void script_prepare();
