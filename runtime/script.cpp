// The scripted input: reading the --input file into script_items, and
// ORing the items that cover a frame into that frame's inputs.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/regular_file.h"
#include "runtime/options.h"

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
    if (options_scan_number(&p, &first) && *p == '-' && (++p, options_scan_number(&p, &last)) &&
        scan_word(&p, list)) {
        // FIRST-LAST BUTTONS
    } else if (options_scan_number(&q, &first) && scan_word(&q, list)) {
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
    if (result == 0) script_prepare();
    return result;
}

namespace {

// The per-frame view of script_items. A frame's cost must follow the items
// that cover it, not the script's length (a script of millions of lines
// would otherwise cost more than a frame's time on every frame): the items
// sorted by first frame, a cursor to the next one to start, and the list of
// those started and not yet known to have ended. Frames normally come in
// order; a frame before the last one starts the view over.
struct ScriptView {
    const ScriptItem* items = nullptr;   // what the view was built for
    int32_t count = 0;
    int32_t* by_first = nullptr;         // item numbers by first frame, then file order
    int32_t* active = nullptr;           // started, not yet seen to have ended
    int32_t active_count = 0;
    int32_t next = 0;                    // in by_first: the first not started
    int64_t frame = INT64_MIN;           // the last frame applied
};

ScriptView view;

void view_release() {
    std::free(view.by_first);
    std::free(view.active);
    view = ScriptView{};
}

// False when there is no memory for it; the caller then walks the list.
bool view_build() {
    view_release();
    const size_t n = static_cast<size_t>(script_item_count);
    view.by_first = static_cast<int32_t*>(std::malloc((n ? n : 1) * sizeof(int32_t)));
    view.active = static_cast<int32_t*>(std::malloc((n ? n : 1) * sizeof(int32_t)));
    if (!view.by_first || !view.active) {
        view_release();
        return false;
    }
    for (int32_t i = 0; i < script_item_count; ++i) view.by_first[i] = i;
    const ScriptItem* items = script_items;
    std::sort(view.by_first, view.by_first + n, [items](int32_t a, int32_t b) {
        return items[a].first_frame != items[b].first_frame ? items[a].first_frame < items[b].first_frame : a < b;
    });
    view.items = script_items;
    view.count = script_item_count;
    return true;
}

void or_buttons(const InputState& b, InputState* input) {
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

}  // namespace

void script_prepare() {
    if (view.items != script_items || view.count != script_item_count || !view.by_first) view_build();
}

void script_clear() {
    std::free(script_items);
    script_items = nullptr;
    script_item_count = 0;
    script_item_capacity = 0;
    view_release();
}

void script_apply(int64_t frame, InputState* input) {
    if (script_item_count == 0) return;
    script_prepare();
    if (!view.by_first) {
        for (int32_t i = 0; i < script_item_count; ++i) {
            const ScriptItem& item = script_items[i];
            if (item.first_frame <= frame && frame <= item.last_frame) or_buttons(item.buttons, input);
        }
        return;
    }
    if (frame < view.frame) {
        view.next = 0;
        view.active_count = 0;
    }
    view.frame = frame;
    while (view.next < view.count && script_items[view.by_first[view.next]].first_frame <= frame)
        view.active[view.active_count++] = view.by_first[view.next++];
    int32_t kept = 0;
    for (int32_t i = 0; i < view.active_count; ++i) {
        const ScriptItem& item = script_items[view.active[i]];
        if (item.last_frame < frame) continue;   // over for good, as frames only go on
        view.active[kept++] = view.active[i];
        or_buttons(item.buttons, input);
    }
    view.active_count = kept;
}
