// Golden samples of generated code: small hand-assembled guest programs
// translated from one root, compared with the committed text, so that any
// change to the translator's output shows as a readable diff. Set
// RECOMP_UPDATE_GOLDEN=1 to rewrite the samples after a deliberate change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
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

// The program: a miss file's addresses become rows (here one inside the
// first routine of a flat binary with its own vectors); a bad command line
// is exit code 2.
TEST(RecompProgram, ReadsMissFileAndWritesUnits) {
    const std::string bin = FORMS_BIN;
    if (read_text(bin).empty()) GTEST_SKIP() << "snippet not assembled";
    char tmpl[] = "/tmp/recomp_cli_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/misses.txt") << "000102\n";
    const std::string cmd = std::string("'") + RECOMP_PATH + "' --raw '" + bin + "' --misses '" + dir +
                            "/misses.txt' --units 2 --out '" + dir + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string table = read_text(dir + "/entry_table.cpp");
    EXPECT_NE(table.find("{0x000102u, r_000100}"), std::string::npos) << table;
    EXPECT_NE(read_text(dir + "/routines_00.cpp").find("void r_000100()"), std::string::npos);
    EXPECT_NE(read_text(dir + "/routines_01.cpp").find("#include \"generated/m68k_helpers.h\""), std::string::npos);
    const int bad = std::system((std::string("'") + RECOMP_PATH + "' --raw '" + bin + "' > /dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(bad), 2);
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
