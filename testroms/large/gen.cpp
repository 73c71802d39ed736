// large_gen: writes the C sources of the large workload, a cartridge
// program sized like a real game's: some fifteen hundred compiled functions,
// most of which the translator can only find by running them.
//
//   large_gen OUTDIR [--functions N] [--files K] [--slices G] [--seed S]
//
// Writes OUTDIR/lw_fNN.c (the functions, K files so that the cross
// compiler runs in parallel), OUTDIR/lw_tables.c (the pointer tables),
// OUTDIR/lw_slices.c (the calls by name), OUTDIR/lw_decls.h (every
// function's declaration) and OUTDIR/lw_config.h (counts main.c needs).
// The same arguments always give the same text: the generator has its own
// random numbers.
//
// Shape of the program. Function i may call only functions above i, so the
// calls form no cycle and a call from the task loop ends after a short
// chain. Four functions in five are listed in the task table (data), the
// others are called by name from one function per slice; calls between
// functions are direct, tail calls, or through one of the eight-entry
// pointer tables indexed by the data. So the translator, starting from the
// vectors, reaches a small part of the code, and the miss file a run writes
// must carry the rest. The kinds of body: long straight code, branches on
// the data, nested loops, switches dense enough for a jump table, and
// calls.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: large_gen OUTDIR [--functions N] [--files K] [--slices G] [--seed S]\n"
    "  --functions N  functions to generate, 64-60000 (default 1500)\n"
    "  --files K      C files to spread them over, 1-64 (default 16)\n"
    "  --slices G     frames the task table is spread over, 1-256 (default 12)\n"
    "  --seed S       seed of the generator's choices (default 1)\n";

struct Rng {
    uint64_t s;
    uint32_t next() {
        // splitmix64: the same sequence on every host and compiler.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    // 0 .. n-1.
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
};

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%Xu", v);
    return b;
}

std::string num(uint32_t v) { return std::to_string(v); }

struct Generator {
    Rng rng;
    int functions = 0;
    int loop_depth = 0;                         // counters the body's loops use
    int tables = 0;
    std::vector<int> table_low;                 // lowest function a table holds
    std::vector<std::vector<int>> table_funcs;  // eight each

    std::string fname(int i) const {
        char b[16];
        std::snprintf(b, sizeof b, "lw_f%05d", i);
        return b;
    }

    // One plain statement on x and y, no branch in the C.
    std::string plain(const std::string& ind) {
        const uint32_t c = rng.next(), s = 1 + rng.below(15), k = rng.below(64);
        switch (rng.below(15)) {
        case 0:
        case 14: return ind + "x += " + hex(c) + ";\n";
        case 1: return ind + "x ^= x >> " + num(s) + ";\n";
        case 2: return ind + "x = (x << " + num(s) + ") | (x >> " + num(32 - s) + ");\n";
        case 3:
            // A real multiply now and then; mostly the compiler's shifts
            // and adds for a constant factor.
            if (rng.chance(30)) return ind + "x += (u32)(u16)x * (u16)y;\n";
            return ind + "x += x << " + num(s) + ";\n";
        case 4: return ind + "y = lw_state[" + num(k) + "];\n" + ind + "lw_state[" + num(k) + "] = y + x;\n";
        case 5: return ind + "x ^= lw_state[(x >> " + num(s) + ") & 63];\n";
        case 6: return ind + "lw_words[" + num(k) + "] = (u16)(x ^ lw_words[" + num(rng.below(64)) + "]);\n";
        case 7: return ind + "lw_bytes[(x >> " + num(s) + ") & 255] += (u8)x;\n";
        case 8: return ind + "x -= lw_words[(x >> " + num(s) + ") & 63];\n";
        case 9: return ind + "y += x ^ " + hex(c) + ";\n";
        case 10: return ind + "x = x + (y << " + num(1 + s % 7) + ");\n";
        case 11: return ind + "lw_state[(y >> " + num(s) + ") & 63] ^= x;\n";
        case 12: return ind + "x = ~x + lw_bytes[" + num(rng.below(256)) + "];\n";
        default: return ind + "y = (y >> 1) + (x & " + hex(c & 0xFFFF) + ");\n";
        }
    }

    // A condition on the data that goes both ways over a few passes.
    std::string condition() {
        const uint32_t s = rng.below(12);
        switch (rng.below(4)) {
        case 0: return "((x >> " + num(s) + ") & 3) == " + num(rng.below(4));
        case 1: return "(s32)(x ^ y) < 0";
        case 2: return "(x & " + hex(1u << s) + ") != 0";
        default: return "(u16)x > (u16)" + hex(rng.next() & 0xFFFF);
        }
    }

    // `statements` statements, each an if with probability `branches`
    // percent while `depth` allows.
    std::string block(const std::string& ind, int statements, int depth, uint32_t branches = 25) {
        std::string out;
        for (int k = 0; k < statements; ++k) {
            if (depth > 0 && rng.chance(branches)) {
                out += ind + "if (" + condition() + ") {\n" + block(ind + "    ", 1 + rng.below(2), depth - 1, branches);
                if (rng.chance(60))
                    out += ind + "} else {\n" + block(ind + "    ", 1 + rng.below(2), depth - 1, branches);
                out += ind + "}\n";
            } else {
                out += plain(ind);
            }
        }
        return out;
    }

    // Nested counted loops, at most three deep and eight turns in all.
    std::string loops(const std::string& ind, int depth, const char* var) {
        loop_depth = std::max(loop_depth, var[0] - 'i' + 1);
        std::string bound = rng.chance(50) ? "2" : "(x & 1) + 1";
        std::string out = ind + "for (" + var + " = 0; " + var + " < " + bound + "; ++" + var + ") {\n";
        const std::string in = ind + "    ";
        out += block(in, 1, 0);
        if (depth > 1) out += loops(in, depth - 1, var[0] == 'i' ? "j" : "k");
        out += in + "x += lw_state[(" + var + " + " + num(rng.below(64)) + ") & 63];\n";
        out += ind + "}\n";
        return out;
    }

    // A table whose functions all lie above `i`, or -1.
    int table_above(int i) {
        int first = -1;
        for (int t = 0; t < tables; ++t)
            if (table_low[t] > i) {
                first = t;
                break;
            }
        if (first < 0) return -1;
        // Prefer tables close above, so chains stay short and every table
        // is used.
        const int span = std::min(tables - first, 4);
        return first + static_cast<int>(rng.below(span));
    }

    int callee_above(int i) {
        if (i + 1 >= functions) return -1;
        const int span = std::min(functions - i - 1, 200);
        return i + 1 + static_cast<int>(rng.below(span));
    }

    // At most one call per function: direct, through a table, or a tail
    // call of either form. Returns the text that ends the body.
    std::string call_and_return(int i, bool* tail) {
        *tail = false;
        const int t = table_above(i), f = callee_above(i);
        const uint32_t c = rng.next(), s = rng.below(13);
        const std::string idx = "(x >> " + num(s) + ") & 7";
        // About one function in three calls, so a call from the task loop
        // runs a chain of one or two more.
        switch (rng.below(20)) {
        case 0:
        case 1:
            if (t >= 0) {
                *tail = true;
                return "    return lw_table" + num(t) + "[" + idx + "](x ^ y ^ " + hex(c) + ");\n";
            }
            break;
        case 2:
        case 3:
            if (t >= 0) return "    x += lw_table" + num(t) + "[" + idx + "](x + y);\n";
            break;
        case 4:
            if (f >= 0) {
                *tail = true;
                return "    return " + fname(f) + "(x - y - " + hex(c) + ");\n";
            }
            break;
        case 5:
        case 6:
            if (f >= 0) return "    x ^= " + fname(f) + "(x + " + hex(c) + ");\n";
            break;
        default: break;
        }
        return "";
    }

    std::string function(int i) {
        std::string body;
        const uint32_t kind = rng.below(100);
        loop_depth = 0;
        if (kind < 8) {
            // Long straight code.
            body = block("    ", 8 + rng.below(13), 0);
        } else if (kind < 45) {
            body = block("    ", 1 + rng.below(2), 2, 70);
        } else if (kind < 60) {
            body = loops("    ", 1 + rng.below(3), "i") + block("    ", rng.below(2), 1);
        } else if (kind < 75) {
            // Dense cases, so the compiler makes a jump table.
            const int cases = 6 + rng.below(3);
            body = "";
            body += "    switch ((x >> " + num(rng.below(8)) + ") & 15) {\n";
            for (int c = 0; c < cases; ++c) {
                body += "    case " + num(c) + ":\n" + block("        ", 1, 0);
                const uint32_t end = rng.below(10);
                if (end < 6) body += "        break;\n";
                else if (end < 8) body += "        return x + y;\n";
                else body += "        /* fall through */\n";
            }
            body += "    default:\n        x = ~x;\n    }\n";
        } else {
            // A small helper.
            body = block("    ", 1, 0);
        }
        bool tail = false;
        body += call_and_return(i, &tail);
        if (!tail) {
            body += "    lw_state[" + num(rng.below(64)) + "] ^= y;\n";
            body += "    return x;\n";
        }
        std::string out = "LW_FUNCTION u32 " + fname(i) + "(u32 x) {\n";
        out += "    u32 y = lw_state[" + num(rng.below(64)) + "];\n";
        static const char* const counters[] = {"", "    u16 i;\n", "    u16 i, j;\n", "    u16 i, j, k;\n"};
        out += counters[loop_depth];
        out += body + "}\n\n";
        return out;
    }

    void plan_tables() {
        tables = functions / 16;
        table_low.resize(tables);
        table_funcs.resize(tables);
        for (int t = 0; t < tables; ++t) {
            // The tables' lowest functions spread evenly over the program;
            // each holds functions from there in a window an eighth of it
            // wide.
            const int low = static_cast<int>(static_cast<int64_t>(t + 1) * functions / (tables + 1));
            const int span = std::min(functions - low, std::max(8, functions / 8));
            table_low[t] = low;
            for (int e = 0; e < 8; ++e) table_funcs[t].push_back(low + static_cast<int>(rng.below(span)));
        }
    }
};

int write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
        return -1;
    }
    const size_t n = std::fwrite(text.data(), 1, text.size(), f);
    const bool bad = std::fclose(f) != 0 || n != text.size();
    if (bad) std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
    return bad ? -1 : 0;
}

bool parse_int(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

const char kHeader[] =
    "/* Generated by large_gen: the large workload's functions. */\n"
    "#include \"large.h\"\n"
    "#include \"lw_decls.h\"\n\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = argv[1];
    long functions = 1500, files = 16, slices = 12, seed = 1;
    for (int k = 2; k < argc; k += 2) {
        const char* v = k + 1 < argc ? argv[k + 1] : nullptr;
        bool ok = v != nullptr;
        if (ok && !std::strcmp(argv[k], "--functions")) ok = parse_int(v, 64, 60000, &functions);
        else if (ok && !std::strcmp(argv[k], "--files")) ok = parse_int(v, 1, 64, &files);
        else if (ok && !std::strcmp(argv[k], "--slices")) ok = parse_int(v, 1, 256, &slices);
        else if (ok && !std::strcmp(argv[k], "--seed")) ok = parse_int(v, 0, 0x7FFFFFFF, &seed);
        else ok = false;
        if (!ok) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    Generator g;
    g.rng.s = static_cast<uint64_t>(seed) * 0x2545F4914F6CDD1Dull + 1;
    g.functions = static_cast<int>(functions);
    g.plan_tables();

    // Declarations every file sees: the functions and the tables.
    std::string decls = "/* Generated by large_gen. */\n#ifndef LW_DECLS_H\n#define LW_DECLS_H\n";
    for (int i = 0; i < g.functions; ++i) decls += "u32 " + g.fname(i) + "(u32 x);\n";
    for (int t = 0; t < g.tables; ++t) decls += "extern LwTask* const lw_table" + num(t) + "[8];\n";
    decls += "#endif\n";

    std::vector<std::string> texts(files, kHeader);
    for (int i = 0; i < g.functions; ++i) texts[static_cast<size_t>(i) * files / g.functions] += g.function(i);

    // A fifth of the functions are called by name from the slice functions,
    // which the main loop reaches through a switch: the part a translator
    // finds from the vectors. The rest are called through the task table.
    std::vector<std::vector<int>> slice_static(slices);
    std::vector<int> tasks;
    for (int i = 0; i < g.functions; ++i) {
        if (g.rng.chance(20)) slice_static[static_cast<size_t>(i) * slices / g.functions].push_back(i);
        else tasks.push_back(i);
    }
    std::string slice_text = kHeader;
    for (long s = 0; s < slices; ++s) {
        slice_text += "LW_FUNCTION void lw_slice" + num(static_cast<uint32_t>(s)) + "(u32 seed) {\n";
        for (int i : slice_static[s]) slice_text += "    LW_MIX(" + g.fname(i) + "(seed + " + num(i) + "));\n";
        slice_text += "}\n\n";
    }
    slice_text += "void lw_run_static(u16 slice, u32 seed) {\n    switch (slice) {\n";
    for (long s = 0; s < slices; ++s)
        slice_text += "    case " + num(static_cast<uint32_t>(s)) + ":\n        lw_slice" + num(static_cast<uint32_t>(s)) +
                      "(seed);\n        break;\n";
    // Not a tail call: the switch stays the compiler's plain table jump.
    slice_text += "    }\n    ++lw_slices_run;\n}\n";

    std::string tables = kHeader;
    for (int t = 0; t < g.tables; ++t) {
        tables += "LwTask* const lw_table" + num(t) + "[8] = {";
        for (int e = 0; e < 8; ++e) tables += (e ? ", " : "") + g.fname(g.table_funcs[t][e]);
        tables += "};\n";
    }
    tables += "\nLwTask* const lw_tasks[LW_TASKS] = {\n";
    for (int i : tasks) tables += "    " + g.fname(i) + ",\n";
    tables += "};\n";

    std::string config = "/* Generated by large_gen. */\n";
    config += "#define LW_FUNCTIONS " + num(static_cast<uint32_t>(functions)) + "\n";
    config += "#define LW_TASKS " + num(static_cast<uint32_t>(tasks.size())) + "\n";
    config += "#define LW_SLICES " + num(static_cast<uint32_t>(slices)) + "\n";

    if (write_file(dir + "/lw_decls.h", decls) || write_file(dir + "/lw_config.h", config) ||
        write_file(dir + "/lw_tables.c", tables) || write_file(dir + "/lw_slices.c", slice_text))
        return 1;
    for (long k = 0; k < files; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/lw_f%02ld.c", k);
        if (write_file(dir + name, texts[k])) return 1;
    }
    return 0;
}
