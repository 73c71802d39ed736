// Runs the external single-instruction Z80 suite (one .jsonl file per
// opcode, 25 tests each) against the core: registers, flags, WZ, IM and the
// IFFs, memory, port accesses and T-states. Every difference must be either
// absent (passed) or covered by a mask below (masked), each mask naming the
// opcodes it covers and the behaviour of this core that causes it. Prints
// passed / masked / excluded per file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/z80/z80_machine.h"

namespace {

// ---- a small JSON reader (the suite uses objects, arrays, integers, strings)

struct Json {
    // The payload fields sit side by side and the parser fills the one that belongs to kind. The
    // rest keep their defaults, so num reads 0 on a string, array, object or null.
    enum Kind { Null, Num, Str, Arr, Obj } kind = Null;
    int64_t num = 0;
    std::string str;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Returns the first member with this key, or null when there is none. The pointer leads into
    // members, so it holds only while this object lives and its member list is not changed.
    const Json* find(const char* key) const
    {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
    // A missing key reads as 0, the same as a stored 0, so load_state and compare treat an absent
    // register field as zero.
    int64_t get(const char* key) const
    {
        const Json* v = find(key);
        return v ? v->num : 0;
    }
};

// A recursive descent parser that keeps pointers into the caller's text, so the string must
// outlive it. Once ok_ turns false the enclosing loops stop and parse returns false; out may then
// be half filled.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Expects a freshly constructed out, because value appends to its lists and adds digits to its
    // num. Anything but white space after the first value makes the parse fail.
    bool parse(Json& out)
    {
        ok_ = true;
        value(out);
        ws();
        return ok_ && p_ == end_;
    }

private:
    const char* p_;
    const char* end_;
    bool ok_ = true;

    void ws()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // Skips white space, then consumes c if it is next. On a mismatch c stays unread, which lets
    // callers try a comma first and the closing bracket after it.
    bool eat(char c)
    {
        ws();
        if (p_ < end_ && *p_ == c) { ++p_; return true; }
        return false;
    }
    void string(std::string& s)
    {
        if (!eat('"')) { ok_ = false; return; }
        while (p_ < end_ && *p_ != '"') {
            // A backslash is dropped and the character after it kept as it stands, so an escaped
            // quote joins the text instead of ending it.
            if (*p_ == '\\' && p_ + 1 < end_) ++p_;
            s.push_back(*p_++);
        }
        if (p_ >= end_) { ok_ = false; return; }
        ++p_;
    }
    void value(Json& v)
    {
        ws();
        if (p_ >= end_) { ok_ = false; return; }
        char c = *p_;
        if (c == '{') {
            ++p_;
            v.kind = Json::Obj;
            if (eat('}')) return;
            do {
                // The member is created first and parsed in place. The reference from back() stays
                // good through the recursion, since the nested call grows only the child's own
                // lists.
                v.members.emplace_back();
                string(v.members.back().first);
                if (!eat(':')) { ok_ = false; return; }
                value(v.members.back().second);
            } while (ok_ && eat(','));
            // After a comma the loop demands another member, so {"a":12,} fails in string, which
            // finds no opening quote.
            if (!eat('}')) ok_ = false;
        } else if (c == '[') {
            ++p_;
            v.kind = Json::Arr;
            if (eat(']')) return;
            do {
                v.items.emplace_back();
                value(v.items.back());
            } while (ok_ && eat(','));
            if (!eat(']')) ok_ = false;
        } else if (c == '"') {
            v.kind = Json::Str;
            string(v.str);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = Json::Num;
            bool neg = c == '-';
            if (neg) ++p_;
            // A lone minus sign is refused here. Only integers are read: in 1.5 the point is left
            // over and the caller fails on it.
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') { ok_ = false; return; }
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') v.num = v.num * 10 + (*p_++ - '0');
            if (neg) v.num = -v.num;
        } else if (end_ - p_ >= 4 && std::string(p_, 4) == "true") {
            // Booleans become the numbers 1 and 0, so get reads them like integers.
            v.kind = Json::Num, v.num = 1, p_ += 4;
        } else if (end_ - p_ >= 5 && std::string(p_, 5) == "false") {
            v.kind = Json::Num, v.num = 0, p_ += 5;
        } else if (end_ - p_ >= 4 && std::string(p_, 4) == "null") {
            p_ += 4;
        } else {
            ok_ = false;
        }
    }
};

TEST(Z80Json, ReadsTheSuiteShapes)
{
    Json v;
    ASSERT_TRUE(JsonParser(R"({"a":12,"b":[[1,2],[3,-4]],"c":"r","d":{}})").parse(v));
    EXPECT_EQ(v.get("a"), 12);
    ASSERT_EQ(v.find("b")->items.size(), 2u);
    EXPECT_EQ(v.find("b")->items[1].items[1].num, -4);
    EXPECT_EQ(v.find("c")->str, "r");
    Json bad;
    // The first text ends after a comma, where another key must follow; the second lacks the comma
    // between two items, so eat finds 2 where it needs the closing bracket.
    EXPECT_FALSE(JsonParser(R"({"a":12,)").parse(bad));
    EXPECT_FALSE(JsonParser(R"([1 2])").parse(bad));
}

// ---- what can differ between the core and a test

enum Aspect : uint32_t {
    // One bit for each group of results that a mask can excuse as a unit. The high byte of a port
    // address has its own bit, apart from A_PORTS, so excusing it does not also excuse a wrong
    // value, direction or low byte. The F register is not here: its bits are tracked singly in
    // Diff::flags.
    A_PC = 1u << 0, A_SP = 1u << 1, A_REGS = 1u << 2, A_INDEX = 1u << 3, A_ALT = 1u << 4,
    A_IR = 1u << 5, A_WZ = 1u << 6, A_IM = 1u << 7, A_IFF = 1u << 8, A_RAM = 1u << 9,
    A_PORTS = 1u << 10, A_PORT_HIGH = 1u << 11, A_TSTATES = 1u << 12,
};

struct Diff {
    uint8_t flags = 0;  // F bits that differ
    uint32_t aspects = 0;
    std::string detail;
    // The detail text does not count; flags and aspects alone decide whether a test passed.
    bool empty() const { return flags == 0 && aspects == 0; }
};

struct TestCase {
    const Json* initial;
    const Json* final_state;
    bool repeated;  // a block instruction that moved pc back onto itself
};

// A mask: in the named files (space-separated stems), the listed flag bits
// and aspects may differ, optionally only when `when` holds.
struct Mask {
    const char* files;
    uint8_t flags;
    uint32_t aspects;
    // A null predicate means the mask applies to each test of its files.
    bool (*when)(const TestCase&);
    const char* reason;
};

bool repeats(const TestCase& t) { return t.repeated; }
bool stops(const TestCase& t) { return !t.repeated; }

// Several rows may cover the same file, and run_file adds up what they excuse: a repeating ed_b3
// can use the flags row, the repeating WZ row and the port row together. FileResult::by_mask uses
// the rows' addresses as keys, so the table must stay in static storage.
const Mask kMasks[] = {
    {"37 3f dd_37 dd_3f fd_37 fd_3f", F5 | F3, 0, nullptr,
     "SCF/CCF: F5 and F3 come from A alone; the suite ORs in the previous instruction's flags (Q latch), "
     "which this core does not keep"},
    {"ed_a2 ed_aa ed_b2 ed_ba ed_a3 ed_ab ed_b3 ed_bb", FS | F5 | FH | F3 | FPV | FN | FC, 0, nullptr,
     "block I/O: the core sets Z from B and N to 1; the chip's S, F5, F3 from B and its H, PV, N and C "
     "from the transferred byte and C or L are left out"},
    {"ed_a2 ed_aa ed_b2 ed_ba", 0, A_WZ, stops,
     "INI/IND/INIR/INDR: WZ is BC +/- 1 taken after B is decremented in this core; the chip uses B from "
     "before the decrement"},
    {"ed_b2 ed_ba ed_b3 ed_bb", 0, A_WZ, repeats,
     "INIR/INDR/OTIR/OTDR repeating: WZ keeps the single-step value in this core; the suite sets it to "
     "the instruction's address + 1 as for LDIR"},
    {"ed_4d", 0, A_IFF, nullptr,
     "RETI leaves IFF1 unchanged in this core; the chip also copies IFF2 into IFF1 as RETN does"},
    {"ed_b0 ed_b8 ed_b1 ed_b9", F5 | F3, 0, repeats,
     "LDIR/LDDR/CPIR/CPDR repeating: F5/F3 follow the single-step rule; the suite takes them from the "
     "high byte of pc as an interrupted repeat exposes it"},
    {"ed_40 ed_48 ed_50 ed_58 ed_60 ed_68 ed_70", F5 | F3, A_WZ, nullptr,
     "IN r,(C) other than IN A,(C): F5 and F3 keep their values and WZ is left alone in this core; the "
     "suite sets F5/F3 from the value and WZ = BC + 1"},
    {"ed_78", F5 | F3, 0, nullptr,
     "IN A,(C): F5 and F3 keep their values in this core; the suite takes them from the value"},
    {"ed_41 ed_49 ed_51 ed_59 ed_61 ed_69 ed_71", 0, A_WZ, nullptr,
     "OUT (C),r other than OUT (C),A: WZ is left alone in this core; the suite sets WZ = BC + 1"},
    {"ed_57 ed_5f", F5 | F3, 0, nullptr,
     "LD A,I / LD A,R: F5 and F3 keep their values in this core; the suite takes them from A"},
    {"ed_b1 ed_b9", 0, A_WZ, stops,
     "CPIR/CPDR ending (BC = 0 or a match): WZ gets one more + 1 after the compare step in this core"},
    {"ed_4e ed_6e", 0, A_IM, nullptr,
     "ED 4E and ED 6E are not instructions in this core (reported on stderr, IM unchanged); the suite "
     "runs them as IM 0"},
    {"ed_a3 ed_ab ed_b3 ed_bb", 0, A_PORT_HIGH, nullptr,
     "OUTI/OUTD/OTIR/OTDR: the port handler runs before B is decremented, so the rebuilt high byte is "
     "the old B; the chip drives the new B"},
};

// Compares whole words, so the entry 37 matches the stem 37 but not dd_37.
bool file_in(const char* list, const std::string& stem)
{
    std::istringstream in(list);
    std::string w;
    while (in >> w)
        if (w == stem) return true;
    return false;
}

// ---- running one test

void load_state(Z80Machine& m, const Json& s)
{
    // run_file uses one machine for all its tests, so the reset comes before the test's own values
    // go in.
    m.reset();
    z80_state& z = m.cpu;
    z.pc = (uint16_t)s.get("pc");
    z.sp = (uint16_t)s.get("sp");
    z.a = (uint8_t)s.get("a");
    z.b = (uint8_t)s.get("b");
    z.c = (uint8_t)s.get("c");
    z.d = (uint8_t)s.get("d");
    z.e = (uint8_t)s.get("e");
    z.h = (uint8_t)s.get("h");
    z.l = (uint8_t)s.get("l");
    z80_test_set_f(z, (uint8_t)s.get("f"));
    z.i = (uint8_t)s.get("i");
    z.r = (uint8_t)s.get("r");
    z.ix = (uint16_t)s.get("ix");
    z.iy = (uint16_t)s.get("iy");
    z.wz = (uint16_t)s.get("wz");
    uint16_t af = (uint16_t)s.get("af_"), bc = (uint16_t)s.get("bc_"), de = (uint16_t)s.get("de_"),
             hl = (uint16_t)s.get("hl_");
    // The suite stores each alternate pair as one word, high register first: af_ = 0x1234 gives
    // a_alt = 0x12 and f_alt = 0x34. compare joins them again the same way.
    z.a_alt = af >> 8, z.f_alt = (uint8_t)af;
    z.b_alt = bc >> 8, z.c_alt = (uint8_t)bc;
    z.d_alt = de >> 8, z.e_alt = (uint8_t)de;
    z.h_alt = hl >> 8, z.l_alt = (uint8_t)hl;
    z.im = (uint8_t)s.get("im");
    z.iff1 = s.get("iff1") & 1;
    z.iff2 = s.get("iff2") & 1;
    // Each cell is an [address, value] pair. Unlike the register fields, the ram list has no
    // default and must be present in the state.
    for (const Json& cell : s.find("ram")->items) m.mem[(uint16_t)cell.items[0].num] = (uint8_t)cell.items[1].num;
}

// Records one difference. An aspect of 0 adds text without setting a bit, which compare uses for
// the flags.
void note(Diff& d, uint32_t aspect, const char* what, int64_t got, int64_t want)
{
    d.aspects |= aspect;
    char buf[96];
    std::snprintf(buf, sizeof buf, " %s=%04llX(want %04llX)", what, (unsigned long long)got, (unsigned long long)want);
    d.detail += buf;
}

Diff compare(const Z80Machine& m, const Json& test, uint32_t tstates)
{
    const Json& s = *test.find("final");
    const z80_state& z = m.cpu;
    Diff d;
    // The name serves both as the key in the final state and as the label in the report, so it
    // must be spelled as the suite spells it.
    auto chk = [&](uint32_t aspect, const char* what, int64_t got) {
        int64_t want = s.get(what);
        if (got != want) note(d, aspect, what, got, want);
    };
    chk(A_PC, "pc", z.pc);
    chk(A_SP, "sp", z.sp);
    chk(A_REGS, "a", z.a);
    chk(A_REGS, "b", z.b);
    chk(A_REGS, "c", z.c);
    chk(A_REGS, "d", z.d);
    chk(A_REGS, "e", z.e);
    chk(A_REGS, "h", z.h);
    chk(A_REGS, "l", z.l);
    chk(A_IR, "i", z.i);
    chk(A_IR, "r", z.r);
    chk(A_INDEX, "ix", z.ix);
    chk(A_INDEX, "iy", z.iy);
    chk(A_WZ, "wz", z.wz);
    chk(A_ALT, "af_", z.a_alt << 8 | z.f_alt);
    chk(A_ALT, "bc_", z.b_alt << 8 | z.c_alt);
    chk(A_ALT, "de_", z.d_alt << 8 | z.e_alt);
    chk(A_ALT, "hl_", z.h_alt << 8 | z.l_alt);
    chk(A_IM, "im", z.im);
    chk(A_IFF, "iff1", z.iff1);
    chk(A_IFF, "iff2", z.iff2);
    // The exclusive or leaves a 1 in each bit that differs: 0x28 against 0x08 gives 0x20, which a
    // mask has to cover by itself.
    d.flags = (uint8_t)(z80_test_f(z) ^ s.get("f"));
    if (d.flags) note(d, 0, "f", z80_test_f(z), s.get("f"));

    // Every listed byte must match, and nothing outside the list may be written.
    std::vector<uint16_t> listed;
    for (const Json& cell : s.find("ram")->items) {
        uint16_t a = (uint16_t)cell.items[0].num;
        listed.push_back(a);
        if (m.mem[a] != (uint8_t)cell.items[1].num) note(d, A_RAM, "ram", a, m.mem[a]);
    }
    // Judged by address alone: a write outside the list is a difference whatever value it stored.
    for (uint16_t a : m.writes)
        if (std::find(listed.begin(), listed.end(), a) == listed.end()) note(d, A_RAM, "stray write", a, 0);

    // Port accesses in order: direction, low byte and value; the high byte apart.
    std::vector<PortAccess> want;
    // A test without a ports list expects no port access at all, so any access the core makes
    // shows up as a count mismatch.
    if (const Json* ports = test.find("ports"))
        for (const Json& p : ports->items)
            want.push_back({(uint16_t)p.items[0].num, (uint8_t)p.items[1].num, p.items[2].str == "w"});
    // With unequal counts the entries can no longer be paired by position, so just the counts are
    // reported.
    if (want.size() != m.ports.size()) {
        note(d, A_PORTS, "port count", (int64_t)m.ports.size(), (int64_t)want.size());
    } else {
        for (size_t i = 0; i < want.size(); ++i) {
            const PortAccess& g = m.ports[i];
            // For equal direction and value, port 0x12FE against 0x11FE passes this check, because
            // the low bytes agree, and is noted below as A_PORT_HIGH only.
            if (g.write != want[i].write || (g.port & 0xFF) != (want[i].port & 0xFF) || g.value != want[i].value)
                note(d, A_PORTS, "port", g.port << 8 | g.value, want[i].port << 8 | want[i].value);
            else if (g.port != want[i].port)
                note(d, A_PORT_HIGH, "port address", g.port, want[i].port);
        }
    }
    if ((int64_t)tstates != test.get("tstates")) note(d, A_TSTATES, "tstates", tstates, test.get("tstates"));
    return d;
}

struct FileResult {
    int passed = 0, masked = 0, excluded = 0, failed = 0;
    // Tests in which each mask excused something. One test can count under several masks, so these
    // numbers may add up to more than masked.
    std::map<const Mask*, int> by_mask;
};

FileResult run_file(const std::filesystem::path& path, std::vector<std::string>& failures)
{
    FileResult r;
    const std::string stem = path.stem().string();
    std::ifstream in(path);
    std::string line;
    static Z80Machine m;  // 64 KB: kept off the stack
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Json test;
        // A line that cannot be read counts as a failure rather than being skipped, so a damaged
        // suite file cannot look like a pass.
        if (!JsonParser(line).parse(test) || !test.find("initial") || !test.find("final")) {
            failures.push_back(stem + ": unreadable test line");
            ++r.failed;
            continue;
        }
        const Json& init = *test.find("initial");
        load_state(m, init);
        // The values the suite says were read are queued in order as the input for this step.
        // Written values are not queued; compare checks them afterwards.
        if (const Json* ports = test.find("ports"))
            for (const Json& p : ports->items)
                if (p.items[2].str == "r") m.in_values.push_back((uint8_t)p.items[1].num);

        // ED opcodes without an instruction must report themselves, and
        // nothing else on the page may print.
        const bool ed_page = stem.compare(0, 3, "ed_") == 0;
        // The capture spans the step alone and is ended before any of the checks can leave the
        // loop body, since gtest allows one stderr capture at a time.
        if (ed_page) testing::internal::CaptureStderr();
        uint32_t t = m.step();
        if (ed_page) {
            std::string err = testing::internal::GetCapturedStderr();
            const bool undefined = stem == "ed_4e" || stem == "ed_6e" || stem == "ed_77" || stem == "ed_7f";
            // The message carries the opcode in upper case: ed_4e gives 4E.
            std::string code = stem.substr(3);
            for (char& ch : code) ch = (char)std::toupper((unsigned char)ch);
            std::string want = undefined ? "unknown ED opcode: " + code + "\n" : "";
            // A wrong message fails the test at once, without comparing state, so no mask can
            // excuse it.
            if (err != want) {
                failures.push_back(stem + ": stderr was '" + err + "'");
                ++r.failed;
                continue;
            }
        }
        Diff d = compare(m, test, t);
        if (d.empty()) {
            ++r.passed;
            continue;
        }
        // A pc equal to its starting value is taken as a repeat. That would also hold for a jump
        // to itself, but the rows that test it name only block instructions.
        TestCase tc{&init, test.find("final"), m.cpu.pc == (uint16_t)init.get("pc")};
        uint8_t flags = d.flags;
        uint32_t aspects = d.aspects;
        std::vector<const Mask*> used;
        for (const Mask& mk : kMasks) {
            if (!file_in(mk.files, stem) || (mk.when && !mk.when(tc))) continue;
            // Tested before the bits are cleared, so a mask is credited only when it removes a
            // difference that the rows above it left.
            if ((flags & mk.flags) || (aspects & mk.aspects)) used.push_back(&mk);
            flags &= (uint8_t)~mk.flags;
            aspects &= ~mk.aspects;
        }
        // One uncovered bit is enough to fail the test, even when masks explain all the others.
        if (flags == 0 && aspects == 0) {
            ++r.masked;
            for (const Mask* mk : used) ++r.by_mask[mk];
        } else {
            ++r.failed;
            const Json* name = test.find("name");
            // The detail lists the masked differences as well as the uncovered ones.
            failures.push_back((name ? name->str : stem) + ":" + d.detail);
        }
    }
    return r;
}

// Runs every file of one opcode page and prints its table.
void run_page(const char* title, bool (*in_page)(const std::string&))
{
    const std::filesystem::path dir = std::filesystem::path(EMBER_SHARED_DIR) / "testdata" / "z80";
    // Both this and the ASSERT below return from run_page, which therefore has to be void. The
    // test bodies do nothing after the call.
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no Z80 suite at " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".jsonl" && in_page(e.path().stem().string())) files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the table the same from run to run.
    std::sort(files.begin(), files.end());
    // A suite directory that exists but holds no file for this page is a failure, not a skip.
    ASSERT_FALSE(files.empty());

    std::vector<std::string> failures;
    std::map<const Mask*, int> by_mask;
    int passed = 0, masked = 0, excluded = 0, failed = 0;
    std::printf("%-14s %6s %6s %8s\n", title, "passed", "masked", "excluded");
    for (const auto& f : files) {
        FileResult r = run_file(f, failures);
        std::printf("%-14s %6d %6d %8d%s\n", f.stem().string().c_str(), r.passed, r.masked, r.excluded,
                    r.failed ? "  FAILED" : "");
        passed += r.passed, masked += r.masked, excluded += r.excluded, failed += r.failed;
        for (const auto& [mk, n] : r.by_mask) by_mask[mk] += n;
    }
    // The map is ordered by address within kMasks, so the masks print in table order.
    for (const auto& [mk, n] : by_mask) std::printf("  mask (%d tests) [%s]: %s\n", n, mk->files, mk->reason);
    std::printf("%s: %zu files, %d passed, %d masked, %d excluded, %d failed\n", title, files.size(), passed,
                masked, excluded, failed);
    // At most 400 messages are printed, but the check on failed below still sees the full count.
    for (size_t i = 0; i < failures.size() && i < 400; ++i) ADD_FAILURE() << failures[i];
    EXPECT_EQ(failed, 0);
    // Guards against a page where masks cover each test and nothing is really confirmed.
    EXPECT_GT(passed, 0);
}

// The exact length keeps the pages apart: an 11-character stem starting with dd_cb also starts
// with dd_, but the DD page takes only stems of 5.
bool page_is(const std::string& s, const char* prefix, size_t len)
{
    return s.size() == len && s.compare(0, std::strlen(prefix), prefix) == 0;
}

TEST(Z80Suite, Unprefixed) { run_page("unprefixed", [](const std::string& s) { return s.size() == 2; }); }
TEST(Z80Suite, CB) { run_page("CB", [](const std::string& s) { return page_is(s, "cb_", 5); }); }
TEST(Z80Suite, ED) { run_page("ED", [](const std::string& s) { return page_is(s, "ed_", 5); }); }
TEST(Z80Suite, DD) { run_page("DD", [](const std::string& s) { return page_is(s, "dd_", 5); }); }
TEST(Z80Suite, FD) { run_page("FD", [](const std::string& s) { return page_is(s, "fd_", 5); }); }
TEST(Z80Suite, DDCB) { run_page("DD CB", [](const std::string& s) { return page_is(s, "dd_cb", 11); }); }
TEST(Z80Suite, FDCB) { run_page("FD CB", [](const std::string& s) { return page_is(s, "fd_cb", 11); }); }

}  // namespace
