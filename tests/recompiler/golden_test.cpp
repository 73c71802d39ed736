// Golden samples of generated code: small hand-assembled guest programs
// translated from one root, compared with the committed text, so that any
// change to the translator's output shows as a readable diff. Set
// RECOMP_UPDATE_GOLDEN=1 to rewrite the samples after a deliberate change.
// Then the properties the samples rely on, and the bounds that keep a
// program with an entry point at every few instructions (a dense miss
// file) from growing routines, traces or units without limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <set>
#include <string>

#include "tests/file_helpers.h"
#include "tools/recompiler/analyse.h"
#include "tools/recompiler/check.h"
#include "tools/recompiler/emit.h"

namespace {

constexpr uint32_t kBase = 0x1000;

// A 1 MB program ROM of 0xFF bytes with the snippet at kBase, and an empty
// system ROM: nothing but the root leads anywhere.
GuestImage image_with(const std::string& code) {
    GuestImage image;
    image.prom.assign(0x100000, 0xFF);
    image.sysrom.assign(0x20000, 0xFF);
    std::copy(code.begin(), code.end(), image.prom.begin() + kBase);
    return image;
}

std::string translate(const GuestImage& image, Plan* plan_out = nullptr) {
    Plan plan = analyse(image, {kBase});
    std::string text;
    for (const std::string& e : check_plan(image, plan)) text += "// check: " + e + "\n";
    std::vector<const Routine*> order;
    for (const Routine& r : plan.routines) order.push_back(&r);
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->root < b->root; });
    for (const Routine* r : order) text += emit_routine(image, *r) + "\n";
    text += emit_entry_table(plan, image_source(image), "a sample");
    if (plan_out) *plan_out = plan;
    return text;
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, MatchesSample) {
    const std::string name = GetParam();
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/" + name + ".bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled (m68k cross tools missing)";
    const std::string actual = translate(image_with(code));
    const std::string golden_path = std::string(GOLDEN_DIR) + "/" + name + ".txt";
    if (std::getenv("RECOMP_UPDATE_GOLDEN")) {
        std::ofstream(golden_path, std::ios::binary) << actual;
        GTEST_SKIP() << "rewrote " << golden_path;
    }
    const std::string golden = read_text(golden_path);
    if (golden == actual) return;
    const std::string actual_path = std::string(ACTUAL_DIR) + "/" + name + ".txt";
    std::ofstream(actual_path, std::ios::binary) << actual;
    std::string diff;
    if (FILE* p = popen(("diff -u '" + golden_path + "' '" + actual_path + "'").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) diff += buf;
        pclose(p);
    }
    FAIL() << "generated code differs from " << golden_path << ":\n" << diff;
}

INSTANTIATE_TEST_SUITE_P(Snippets, Golden, ::testing::Values("loops", "calls", "system", "switch", "memory"));

// Properties the samples rely on, stated outright.
TEST(Translator, ResumeEntriesAndSwitchShape) {
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/calls.bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled";
    Plan plan;
    const std::string text = translate(image_with(code), &plan);
    EXPECT_EQ(text.find("// check:"), std::string::npos) << text;
    // main and sub1; main holds the ten return addresses of its calls.
    ASSERT_EQ(plan.routines.size(), 2u);
    EXPECT_EQ(plan.routines[0].entries.size(), 11u);
    // Five or more entries: pc hashed into a dense switch, each case
    // comparing the full pc; every entry point is tested exactly once, and
    // leads into the body (L_) or to its own trace (T_).
    EXPECT_NE(text.find("switch ((entry * 0x"), std::string::npos) << text;
    for (uint32_t pc : plan.routines[0].entries) {
        char test[64];
        std::snprintf(test, sizeof test, "if (entry == 0x%06Xu) goto ", pc);
        const size_t at = text.find(test);
        ASSERT_NE(at, std::string::npos) << test;
        EXPECT_EQ(text.find(test, at + 1), std::string::npos) << test;
        char body[16], trace[16];
        std::snprintf(body, sizeof body, "L_%06X;", pc);
        std::snprintf(trace, sizeof trace, "T_%06X;", pc);
        const std::string target = text.substr(at + std::strlen(test), std::strlen(body));
        EXPECT_TRUE(target == body || target == trace) << test << target;
    }
    EXPECT_EQ(text.find("if (entry < "), std::string::npos) << "no comparison tree";
}

TEST(Translator, SwitchTableCasesAreEntryPoints) {
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/switch.bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled";
    Plan plan;
    translate(image_with(code), &plan);
    // start and the three cases behind the table at 0x1010.
    for (uint32_t off : {0x00u, 0x16u, 0x1Au, 0x1Eu}) EXPECT_TRUE(plan.owner.count(kBase + off)) << std::hex << off;
}

TEST(Translator, UntranslatedInstructionsAreNeverEntryPoints) {
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/system.bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled";
    const GuestImage image = image_with(code);
    Plan plan;
    const std::string text = translate(image, &plan);
    // The TRAP follows ANDI to SR, whose next address would be a resume
    // entry; it is left to the interpreter instead (and, reached only
    // there, is not translated).
    uint32_t trap = 0;
    for (uint32_t a = kBase; a < kBase + code.size() && trap == 0;) {
        Insn in;
        ASSERT_TRUE(insn_decode(image, a, &in));
        if (in.info.kind == M68K_K_TRAP) trap = a;
        a = insn_next(in);
    }
    ASSERT_NE(trap, 0u);
    EXPECT_FALSE(entry_candidate(image, trap));
    EXPECT_EQ(plan.owner.count(trap), 0u);
    char exit[64];
    std::snprintf(exit, sizeof exit, "cpu.pc = 0x%06Xu;", trap);
    EXPECT_NE(text.find(exit), std::string::npos);
}

TEST(PlanCheck, FindsBrokenTables) {
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/calls.bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled";
    const GuestImage image = image_with(code);
    const Plan good = analyse(image, {kBase});
    ASSERT_TRUE(check_plan(image, good).empty());

    Plan p = good;   // a row missing from the table
    p.owner.erase(std::prev(p.owner.end()));
    EXPECT_FALSE(check_plan(image, p).empty());

    p = good;        // a row naming a routine whose switch lacks it
    p.routines[0].entries.erase(std::prev(p.routines[0].entries.end()));
    EXPECT_FALSE(check_plan(image, p).empty());

    p = good;        // an odd entry point
    p.owner[kBase + 1] = 0;
    p.routines[0].entries.insert(kBase + 1);
    EXPECT_FALSE(check_plan(image, p).empty());

    p = good;        // a routine without rows
    p.routines.push_back(p.routines[1]);
    p.routines.back().root = kBase + 0x200;
    EXPECT_FALSE(check_plan(image, p).empty());
}

// An extra entry point (a miss-file address) inside code a routine already
// holds joins that routine's switch; one elsewhere roots a routine.
TEST(Translator, ExtraEntryPointsJoinTheirHolder) {
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/calls.bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled";
    const GuestImage image = image_with(code);
    const Plan plain = analyse(image, {kBase});
    const Routine& sub = plain.routines[1];
    const uint32_t inside = std::next(sub.insns.begin())->first;   // the RTS of sub1
    const Plan more = analyse(image, {kBase}, {inside, kBase + 0x200});
    ASSERT_EQ(more.routines.size(), plain.routines.size() + 1);
    EXPECT_EQ(more.owner.at(inside), plain.owner.at(sub.root));
    EXPECT_EQ(more.routines.back().root, kBase + 0x200);
    EXPECT_TRUE(check_plan(image, more).empty());
}

// The program: of a miss file's addresses those translated code can be
// entered at become rows (here one inside a four-byte instruction of the
// first routine of a flat binary with its own vectors), and the summary
// says what became of the others (here one the routine falls into); a bad
// command line is exit code 2.
TEST(RecompProgram, ReadsMissFileAndWritesUnits) {
    const std::string bin = FORMS_BIN;
    if (read_text(bin).empty()) GTEST_SKIP() << "snippet not assembled";
    char tmpl[] = "/tmp/recomp_cli_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/misses.txt") << "000102\n000108\n";
    const std::string cmd = std::string("'") + RECOMP_PATH + "' --raw '" + bin + "' --misses '" + dir +
                            "/misses.txt' --units 2 --out '" + dir + "' > '" + dir + "/out.txt' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string table = read_text(dir + "/entry_table.cpp");
    EXPECT_NE(table.find("{0x000108u, r_000108}"), std::string::npos) << table;
    EXPECT_EQ(table.find("{0x000102u,"), std::string::npos) << table;
    EXPECT_NE(read_text(dir + "/out.txt")
                  .find("[recomp] " + dir + "/misses.txt: 2 addresses, 1 entry points; 1 reached only by falling "
                        "through in translated code\n[recomp] " + bin + ": "),
              std::string::npos)
        << read_text(dir + "/out.txt");
    EXPECT_NE(read_text(dir + "/routines_00.cpp").find("void r_000100()"), std::string::npos);
    EXPECT_NE(read_text(dir + "/routines_01.cpp").find("#include \"generated/m68k_helpers.h\""), std::string::npos);
    const int bad = std::system((std::string("'") + RECOMP_PATH + "' --raw '" + bin + "' > /dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(bad), 2);
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A program's code with every instruction the plain translation holds as an
// extra entry point: the shape of a miss file from a run that met every
// branch target and more. The forms program, a flat binary with its own
// vectors.
struct Dense {
    GuestImage image;
    std::vector<uint32_t> roots, late;
};

bool dense_forms(Dense* d) {
    const std::string code = read_text(FORMS_BIN);
    if (code.empty()) return false;
    d->image.prom.assign(0x100000, 0xFF);
    d->image.sysrom.assign(0x20000, 0xFF);
    std::copy(code.begin(), code.end(), d->image.prom.begin());
    d->roots = initial_roots(d->image);
    for (const Routine& r : analyse(d->image, d->roots).routines)
        for (const auto& kv : r.insns) d->late.push_back(kv.first);
    return true;
}

size_t routine_size(const Routine& r) {
    size_t size = 0;
    for (const auto& kv : r.insns) size += insn_size(kv.second);
    return size;
}

// Entry points at every instruction: no routine passes its bounds, every
// address still gets its row, and the plan check sees a plan that would.
TEST(Bounds, DenseEntryPointsStayWithinTheRoutineBounds) {
    Dense d;
    if (!dense_forms(&d)) GTEST_SKIP() << "snippet not assembled";
    const AnalyseOptions small{40, 6};
    const Plan loose = analyse(d.image, d.roots, d.late, AnalyseOptions{100000, 100000});
    size_t most_entries = 0, largest = 0;
    for (const Routine& r : loose.routines) {
        most_entries = std::max(most_entries, r.entries.size());
        largest = std::max(largest, routine_size(r));
    }
    ASSERT_GT(most_entries, small.max_entries);
    ASSERT_GE(largest, small.max_size + kMaxInsnSize);
    EXPECT_GE(check_plan(d.image, loose, small).size(), 2u) << "both bounds broken in the loose plan";

    const Plan plan = analyse(d.image, d.roots, d.late, small);
    const std::vector<std::string> errors = check_plan(d.image, plan, small);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_GT(plan.routines.size(), loose.routines.size());
    for (uint32_t a : d.late) {
        if (entry_candidate(d.image, a)) {
            EXPECT_TRUE(plan.owner.count(a)) << std::hex << a;
        }
    }
    for (const Routine& r : plan.routines) {
        EXPECT_LE(r.entries.size(), small.max_entries) << std::hex << r.root;
        EXPECT_LT(routine_size(r), small.max_size + kMaxInsnSize) << std::hex << r.root;
    }
}

// main's return address at 0x1012 roots a routine of its own before main
// is cut: main's code from there on runs only in that routine, and main
// keeps only what its own entry points reach.
TEST(Translator, CodeOnlyAnotherRoutineEntersIsNotHeld) {
    const std::string code = read_text(std::string(SNIPPET_DIR) + "/calls.bin");
    if (code.empty()) GTEST_SKIP() << "snippet not assembled";
    const GuestImage image = image_with(code);
    const uint32_t mid = kBase + 0x12;
    const Plan plan = analyse(image, {mid, kBase});
    EXPECT_TRUE(check_plan(image, plan).empty());
    ASSERT_TRUE(plan.owner.count(kBase) && plan.owner.count(mid));
    const Routine& main = plan.routines[plan.owner.at(kBase)];
    const Routine& tail = plan.routines[plan.owner.at(mid)];
    ASSERT_NE(&main, &tail);
    EXPECT_EQ(main.insns.rbegin()->first, mid - 4) << "the last call before 0x1012";
    EXPECT_EQ(main.entries, (std::set<uint32_t>{kBase, kBase + 4, kBase + 8, kBase + 0xC, kBase + 0xE}));
    EXPECT_TRUE(tail.insns.count(kBase + 0x2C)) << "main's RTS";
    EXPECT_EQ(emit_routine(image, main).find("// 001012"), std::string::npos);
}

// An entry point at every instruction: a routine's text holds each
// instruction at most one and a half times, the body once and traces for
// up to half.
TEST(Translator, TracesCopyAtMostHalfTheRoutine) {
    Dense d;
    if (!dense_forms(&d)) GTEST_SKIP() << "snippet not assembled";
    const Plan plan = analyse(d.image, d.roots, d.late);
    size_t traced = 0;
    for (const Routine& r : plan.routines) {
        const std::string text = emit_routine(d.image, r);
        size_t copies = 0;
        for (size_t at = text.find("\n    // "); at != std::string::npos; at = text.find("\n    // ", at + 1))
            if (std::isxdigit(static_cast<unsigned char>(text[at + 8])) && text.compare(at + 14, 2, "  ") == 0) copies++;
        EXPECT_GE(copies, r.insns.size()) << std::hex << r.root;
        EXPECT_LE(copies, r.insns.size() + r.insns.size() / 2) << std::hex << r.root;
        if (text.find("\nT_") != std::string::npos && r.entries.size() > 8) traced++;
    }
    EXPECT_GT(traced, 0u) << "no routine with many entry points kept a trace";
}

// Units of about equal text, the routines in root order, each once; a
// routine that goes away changes its own unit, not the others.
TEST(Units, BalancedByTextAndKeptWhereNothingChanged) {
    Dense d;
    if (!dense_forms(&d)) GTEST_SKIP() << "snippet not assembled";
    const Plan plan = analyse(d.image, d.roots, d.late, AnalyseOptions{24, 6});
    constexpr int kUnits = 4;
    const std::vector<std::string> units = emit_units(d.image, plan, kUnits, "t");
    ASSERT_EQ(units.size(), static_cast<size_t>(kUnits));
    size_t total = 0, largest = 0;
    std::string all;
    for (const std::string& u : units) {
        total += u.size();
        largest = std::max(largest, u.size());
        all += u;
    }
    EXPECT_LE(largest * kUnits, total * 3 / 2);
    std::vector<uint32_t> roots, listed;
    for (const Routine& r : plan.routines) roots.push_back(r.root);
    std::sort(roots.begin(), roots.end());
    for (size_t at = all.find("\nvoid r_"); at != std::string::npos; at = all.find("\nvoid r_", at + 1))
        listed.push_back(static_cast<uint32_t>(std::stoul(all.substr(at + 8, 6), nullptr, 16)));
    EXPECT_EQ(listed, roots);

    // The first routine gone: the routines after it move, the boundaries
    // between the other units stay where they were.
    Plan less = plan;
    size_t first = 0;
    for (size_t k = 0; k < less.routines.size(); k++)
        if (less.routines[k].root < less.routines[first].root) first = k;
    less.routines.erase(less.routines.begin() + static_cast<long>(first));
    const std::vector<std::string> after = emit_units(d.image, less, kUnits, "t");
    EXPECT_NE(after[0], units[0]);
    for (size_t k = 1; k < kUnits; k++) EXPECT_EQ(after[k], units[k]) << k;
}

}  // namespace
