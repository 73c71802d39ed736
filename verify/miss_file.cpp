// The interpreted entry points: collected while the game runs and merged
// at exit into the miss file, the recompiler's list of extra entry points.
// Collection is one bit test per offered address (the bitmap has a bit per
// routine-table slot, so mirrors of one slot share it) and never searches
// the list; only a new address appends, and only a full list grows.
// Sorting and removing duplicates happen once, at exit.
//
// The file is the recompiler's input and may be the result of many runs,
// so it is never lost: it is read only when it is a regular file made of
// addresses and blank lines (anything else, a README passed by mistake,
// is refused and left alone), and the merge is written beside it and
// renamed over it only once complete. Runs that end together merge one
// after the other under a lock, each reading what the last one wrote.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/regular_file.h"
#include "host/replace_file.h"
#include "runtime/exec.h"
#include "verify/verify.h"

uint8_t* miss_bitmap;
uint32_t* miss_list;
uint64_t miss_count;
uint64_t miss_capacity;

namespace {

// Enough for a run that stays in known code; a run that wanders through
// data can meet up to one address per slot, 0x110000.
constexpr uint64_t kMissListFirst = 65536;
bool miss_list_short = false;   // said once that memory ran out

// Called once per doubling, never for an address met before.
[[gnu::noinline]] bool miss_list_grow() {
    const uint64_t grown = miss_capacity ? 2 * miss_capacity : kMissListFirst;
    void* p = std::realloc(miss_list, grown * sizeof(uint32_t));
    if (!p) {
        if (!miss_list_short)
            std::fprintf(stderr, "warning: out of memory for the miss list; it keeps its first %llu entry points\n",
                         static_cast<unsigned long long>(miss_count));
        miss_list_short = true;
        return false;
    }
    miss_list = static_cast<uint32_t*>(p);
    miss_capacity = grown;
    return true;
}

int hex_digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a line as strtoul would with base 16 and a 32-bit unsigned long:
// blanks, a sign, an optional 0x, digits up to the first other character;
// too large a number saturates. False when no digit is found or anything
// but blanks follows the number: such a line is no miss entry.
bool parse_hex(const char* s, uint32_t* out) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit(s[2]) >= 0) s += 2;
    uint64_t v = 0;
    bool any = false, overflow = false;
    for (int d; (d = hex_digit(*s)) >= 0; ++s) {
        any = true;
        v = v * 16 + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFu) {
            overflow = true;
            v = 0xFFFFFFFFu;
        }
    }
    if (!any) return false;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s) return false;
    uint32_t r = static_cast<uint32_t>(v);
    if (negative && !overflow) r = 0u - r;
    *out = r;
    return true;
}

struct U32Buffer {
    uint32_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    bool push(uint32_t v) {
        if (length == capacity) {
            const size_t grown = capacity ? capacity * 2 : 4096;
            void* p = std::realloc(data, grown * sizeof(uint32_t));
            if (!p) return false;
            data = static_cast<uint32_t*>(p);
            capacity = grown;
        }
        data[length++] = v;
        return true;
    }
};

}  // namespace

void record_miss(uint32_t pc) {
    // One bit per routine-table slot, numbered as the slots are.
    const int32_t bit = routine_slot_number(pc);
    if (!miss_bitmap || bit < 0) return;
    uint8_t& byte = miss_bitmap[bit >> 3];
    const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
    if (byte & mask) return;
    byte |= mask;
    // Should the list not grow, the bit stays set and the address is
    // never listed: the warning has said so.
    if (miss_count == miss_capacity && !miss_list_grow()) return;
    // The slot's own address, the one the translator can use: a pc with
    // flags in its top byte or in a system-ROM mirror runs the same code.
    miss_list[miss_count++] = routine_slot_address(bit);
}

int compare_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a);
    const uint32_t y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {

bool blank(const char* line) {
    while (std::isspace(static_cast<unsigned char>(*line))) ++line;
    return *line == '\0';
}

// Reads the miss file at path into buf (null: only checks it). A file that
// does not exist is empty. 0, or -1 after one "error: " line: the file is
// not a regular file, cannot be read, or holds a line that is neither an
// address nor blank, or memory ran out.
int read_miss_file(const char* path, U32Buffer* buf) {
    struct stat st;
    if (stat(path, &st) != 0 && errno == ENOENT) return 0;
    FILE* in = regular_file_fopen(path);
    if (!in) return -1;
    // An address line is short; a line that does not fit the buffer is
    // no miss entry, and reading it whole could take any amount of memory.
    char line[64];
    int line_number = 0;
    int result = 0;
    while (result == 0 && std::fgets(line, sizeof line, in)) {
        ++line_number;
        const bool whole = std::strchr(line, '\n') || std::feof(in);
        uint32_t v = 0;
        if (whole && blank(line)) continue;
        if (!whole || !parse_hex(line, &v)) {
            std::fprintf(stderr, "error: %s:%d: not a miss file entry; the file is left as it was\n", path,
                         line_number);
            result = -1;
        } else if (buf && !buf->push(v)) {
            std::fprintf(stderr, "error: out of memory merging %s\n", path);
            result = -1;
        }
    }
    if (result == 0 && std::ferror(in)) {
        std::fprintf(stderr, "error: cannot read %s\n", path);
        result = -1;
    }
    std::fclose(in);
    return result;
}

}  // namespace

int dump_misses_check(const char* path) {
    if (read_miss_file(path, nullptr) != 0) return -1;
    if (replace_check(path) != 0) {
        replace_write_error(path, errno);
        return -1;
    }
    return 0;
}

int dump_misses(const char* path) {
    ReplaceFile target;
    if (replace_begin(&target, path) != 0) {
        // What is wrong with the file itself is said first, as at start-up.
        const int error = errno;
        if (read_miss_file(path, nullptr) == 0) replace_write_error(path, error);
        return -1;
    }
    // Taken before the file is read: a run that merges at the same time
    // waits, then reads this run's file. A directory that cannot be locked
    // still gets this run's merge, only without that guard.
    replace_lock(&target);

    U32Buffer buf;
    buf.capacity = static_cast<size_t>(miss_count) + 4096;
    buf.data = static_cast<uint32_t*>(std::malloc(buf.capacity * sizeof(uint32_t)));
    if (!buf.data) {
        std::fprintf(stderr, "error: out of memory merging %s\n", path);
        replace_abandon(&target);
        return -1;
    }
    if (read_miss_file(path, &buf) != 0) {
        std::free(buf.data);
        replace_abandon(&target);
        return -1;
    }
    for (uint64_t i = 0; i < miss_count; ++i) {
        if (!buf.push(miss_list[i])) {
            std::fprintf(stderr, "error: out of memory merging %s\n", path);
            std::free(buf.data);
            replace_abandon(&target);
            return -1;
        }
    }
    std::qsort(buf.data, buf.length, sizeof(uint32_t), compare_u32);

    FILE* out = fdopen(target.fd, "w");
    if (!out) {
        const int error = errno;
        replace_abandon(&target);
        replace_write_error(path, error);
        std::free(buf.data);
        return -1;
    }
    size_t written = 0;
    for (size_t i = 0; i < buf.length; ++i) {
        if (i > 0 && buf.data[i] == buf.data[i - 1]) continue;
        std::fprintf(out, "%06X\n", buf.data[i]);
        written += 1;
    }
    std::free(buf.data);
    // A short write (a full disk) must not be reported as a merged file;
    // the old file then stays whole.
    if (replace_commit(&target, out) != 0) {
        replace_write_error(path, errno);
        return -1;
    }
    std::fprintf(stderr, "[exec] %zu new entry points; %s now lists %zu\n", static_cast<size_t>(miss_count), path,
                 written);
    return 0;
}
