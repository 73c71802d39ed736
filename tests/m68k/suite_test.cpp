// Runs the external single-instruction 68000 suite through the interpreter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "m68k/m68k.h"
#include "tests/m68k/test_memory.h"

using test_memory::ram;
using test_memory::touched;

namespace {

// A7 has no slot in a[], since it stands for usp or ssp according to the S bit of sr. Each ram
// entry pairs a word address with the 16-bit value there.
struct State {
    uint32_t d[8], a[7], usp, ssp, sr, pc;
    uint32_t prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

struct Case {
    std::string name;
    State initial, final;
    uint32_t cycles;
};

// Fields are copied out with memcpy because names of any length leave later integers unaligned.
// The values take the host's byte order.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    uint32_t u32() {
        uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    uint16_t u16() {
        uint16_t v;
        std::memcpy(&v, p, 2);
        p += 2;
        return v;
    }
};

// Skips the leading word and gives up on a wrong marker before s is changed. The memory list that
// ends the block is a count followed by entries of six bytes: a 32-bit address and a 16-bit value.
bool read_state(Reader& r, State& s) {
    r.u32();
    if (r.u32() != 0x01234567) return false;
    uint32_t regs[19];
    for (auto& v : regs) v = r.u32();
    std::memcpy(s.d, regs, sizeof s.d);
    // Values 8 to 14 are a0 to a6, which is why usp follows at 15.
    std::memcpy(s.a, regs + 8, sizeof s.a);
    s.usp = regs[15];
    s.ssp = regs[16];
    s.sr = regs[17];
    s.pc = regs[18];
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t n = r.u32();
    s.ram.resize(n);
    for (auto& e : s.ram) {
        e.first = r.u32();
        e.second = r.u16();
    }
    return true;
}

// Returns false when the file cannot be opened or a marker does not match; cases read before a bad
// marker stay in out.
bool load_file(const std::string& path, std::vector<Case>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader r{buf.data(), buf.data() + buf.size()};
    if (r.u32() != 0x1A3F5D71) return false;
    uint32_t count = r.u32();
    for (uint32_t i = 0; i < count; i++) {
        // The record's length counts from its own length field, so the position is kept before
        // that field is read.
        const uint8_t* start = r.p;
        uint32_t bytes = r.u32();
        if (r.u32() != 0xABC12367) return false;
        Case c;
        r.u32();
        if (r.u32() != 0x89ABCDEF) return false;
        uint32_t len = r.u32();
        c.name.assign(reinterpret_cast<const char*>(r.p), len);
        r.p += len;
        if (!read_state(r, c.initial) || !read_state(r, c.final)) return false;
        const uint8_t* tstart = r.p;
        uint32_t tbytes = r.u32();
        if (r.u32() != 0x456789AB) return false;
        c.cycles = r.u32();
        r.p = tstart + tbytes;
        // Jumping by the record's length skips whatever follows the cycle count and lands on the
        // next record.
        r.p = start + bytes;
        out.push_back(std::move(c));
    }
    return true;
}

// Stores big-endian as the 68000 does: 0x1234 written to 0x1001 goes to the even address below,
// 0x12 at 0x1000 and 0x34 at 0x1001. It does not record the address, so callers add it to touched
// themselves.
void put16(uint32_t a, uint32_t v) {
    ram[a & 0xFFFFFE] = static_cast<uint8_t>(v >> 8);
    ram[(a & 0xFFFFFE) + 1] = static_cast<uint8_t>(v);
}

// What the interpreter produced for one case.
struct Outcome {
    uint32_t d[8], a[7], usp, ssp, sr, pc;
    int cycles;
    bool stopped;
    std::vector<std::pair<uint32_t, uint16_t>> ram;  // at the final state's addresses
};

// Memory is put back to zero through the touched list, which is much cheaper than filling 16 MB
// for every case. This only works if every address a case changes ends up in that list.
Outcome run_case(const Case& c) {
    for (uint32_t a : touched) {
        ram[a] = 0;
        ram[(a + 1) & 0xFFFFFF] = 0;
    }
    touched.clear();
    const State& s = c.initial;
    // The suite's pc is 4 past the instruction, because two words are already prefetched. With pc
    // 0xC04 the opcode goes to 0xC00 and the next word to 0xC02; execution starts at 0xC00, and
    // the 4 is added back when the outcome is read.
    put16(s.pc - 4, s.prefetch[0]);
    put16(s.pc - 2, s.prefetch[1]);
    touched.push_back((s.pc - 4) & 0xFFFFFE);
    touched.push_back((s.pc - 2) & 0xFFFFFE);
    for (auto& e : s.ram) {
        put16(e.first, e.second);
        touched.push_back(e.first & 0xFFFFFE);
    }
    // SR comes before the stack pointers because its S bit decides which of them A7 means.
    m68k_set_reg(M68K_REG_SR, s.sr);
    for (int i = 0; i < 8; i++) m68k_set_reg(M68K_REG_D0 + i, s.d[i]);
    for (int i = 0; i < 7; i++) m68k_set_reg(M68K_REG_A0 + i, s.a[i]);
    bool super = s.sr & 0x2000;
    m68k_set_reg(M68K_REG_A7, super ? s.ssp : s.usp);
    m68k_set_reg(super ? M68K_REG_USP : M68K_REG_ISP, super ? s.usp : s.ssp);
    m68k_set_reg(M68K_REG_PC, s.pc - 4);
    // The interpreter is not initialised again between cases, so an interrupt level or the stopped
    // state left by a STOP case would carry over into this one.
    m68k_set_irq(0);
    interpreter_clear_stopped();
    Outcome o{};
    o.cycles = m68k_execute(1);
    o.stopped = interpreter_is_stopped() != 0;
    for (int i = 0; i < 8; i++) o.d[i] = m68k_get_reg(nullptr, M68K_REG_D0 + i);
    for (int i = 0; i < 7; i++) o.a[i] = m68k_get_reg(nullptr, M68K_REG_A0 + i);
    o.usp = m68k_get_reg(nullptr, M68K_REG_USP);
    o.ssp = m68k_get_reg(nullptr, M68K_REG_ISP);
    o.sr = m68k_get_reg(nullptr, M68K_REG_SR);
    o.pc = m68k_get_reg(nullptr, M68K_REG_PC) + 4;
    // Values are collected in the order of the expected list, which lets compare() pair the two
    // lists by index.
    for (auto& e : c.final.ram) {
        uint32_t a = e.first & 0xFFFFFE;
        o.ram.emplace_back(e.first, static_cast<uint16_t>((ram[a] << 8) | ram[a + 1]));
        // Writes to pages reach no callback: clear what the case may have
        // written by its final addresses too.
        touched.push_back(a);
    }
    return o;
}

// Differences between the expected final state and the outcome, by part.
struct Diff {
    bool regs = false;    // data/address registers, stack pointers, pc
    bool pc_only = false; // of the registers only pc differs
    uint32_t sr = 0;      // differing SR bits
    bool ram = false;
    bool cycles = false;
    std::string text;
};

// Collects every difference instead of stopping at the first, since the masks must know that
// nothing else differs.
Diff compare(const Case& c, const Outcome& o) {
    Diff d;
    const State& f = c.final;
    char buf[160];
    int differing = 0;
    auto reg = [&](const char* n, uint32_t want, uint32_t got) {
        if (want != got) {
            d.regs = true;
            differing++;
            std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", n, got, want);
            d.text += buf;
        }
    };
    static const char* dn[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char* an[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; i++) reg(dn[i], f.d[i], o.d[i]);
    for (int i = 0; i < 7; i++) reg(an[i], f.a[i], o.a[i]);
    reg("usp", f.usp, o.usp);
    reg("ssp", f.ssp, o.ssp);
    reg("pc", f.pc, o.pc);
    d.pc_only = differing == 1 && f.pc != o.pc;
    // 0xA71F keeps the bits the 68000 implements: trace, supervisor, the three interrupt mask bits
    // and X, N, Z, V, C.
    d.sr = (f.sr ^ o.sr) & 0xA71F;
    if (d.sr) {
        std::snprintf(buf, sizeof buf, " sr=%04X(want %04X)", o.sr, f.sr);
        d.text += buf;
    }
    for (size_t i = 0; i < f.ram.size(); i++) {
        if (f.ram[i].second != o.ram[i].second) {
            d.ram = true;
            std::snprintf(buf, sizeof buf, " [%06X]=%04X(want %04X)", f.ram[i].first, o.ram[i].second, f.ram[i].second);
            d.text += buf;
        }
    }
    if (static_cast<uint32_t>(o.cycles) != c.cycles) {
        d.cycles = true;
        std::snprintf(buf, sizeof buf, " cycles=%d(want %u)", o.cycles, c.cycles);
        d.text += buf;
    }
    return d;
}

}  // namespace

// Where a test disagrees with a rule of this system, the rule holds. Each
// mask excuses one narrow difference in one instruction class, and only
// that difference: anything else in the same test still fails.
struct Mask {
    // Must be the whole file name up to its first dot, as run_suite() requires a dot right after
    // it.
    const char* file_prefix;
    const char* reason;
    bool (*applies)(const Case& c, const Outcome& o, const Diff& d);
};

// Expects a single byte: 0x99 passes, 0x9A fails on its low digit and 0xA0 on its high one.
bool decimal(uint32_t b) { return (b & 0x0F) <= 9 && (b & 0xF0) <= 0x90; }

// The even address holds the high byte of the word. An address the state does not list reads as 0,
// matching the zeroed memory run_case() starts from.
uint32_t byte_at(const State& s, uint32_t a) {
    for (auto& e : s.ram)
        if (e.first == (a & 0xFFFFFE)) return a & 1 ? e.second & 0xFF : e.second >> 8;
    return 0;
}

// Both source bytes of an ABCD test (register or memory form).
bool abcd_operands_decimal(const Case& c) {
    // The opcode is the last word of the case's name, in hex. For 0xC302, rx is 1 and ry is 2, and
    // bit 3 is clear, so the operands are data registers.
    uint32_t op = std::stoul(c.name.substr(c.name.rfind(' ') + 1), nullptr, 16);
    const State& s = c.initial;
    uint32_t rx = (op >> 9) & 7, ry = op & 7;
    if (!(op & 8)) return decimal(s.d[rx] & 0xFF) && decimal(s.d[ry] & 0xFF);
    auto areg = [&](uint32_t n) { return n == 7 ? ((s.sr & 0x2000) ? s.ssp : s.usp) : s.a[n]; };
    // The memory form decrements before reading, source first, and A7 moves by 2 to stay even.
    // When both registers are the same, the destination starts from the lowered value: with A1 at
    // 0x1002 the bytes are at 0x1001 and 0x1000.
    uint32_t ay = areg(ry) - (ry == 7 ? 2 : 1);
    uint32_t ax = (rx == ry ? ay : areg(rx)) - (rx == 7 ? 2 : 1);
    return decimal(byte_at(s, ay)) && decimal(byte_at(s, ax));
}

// True only if SR differs and nothing else does, with all differing bits inside `bits`. For 0x0D a
// difference of 0x09 (N and C) passes, while 0x0A fails because V is not in the mask.
bool only_sr(const Diff& d, uint32_t bits) { return !d.regs && !d.ram && !d.cycles && d.sr && (d.sr & ~bits) == 0; }

// The first entry that applies wins, so the order decides which reason is reported for a case that
// fits several.
const Mask kMasks[] = {
    {"ABCD",
     "digits above 9 are adjusted by the helpers' BCD rule (add 6 when the low sum exceeds 9, subtract 0xA0 "
     "when the sum exceeds 0x99), which differs from the chip for non-decimal operands",
     [](const Case& c, const Outcome&, const Diff&) { return !abcd_operands_decimal(c); }},
    {"ABCD", "V of ABCD equals N, bit 7 of the adjusted sum (the helpers' BCD rule); the chip's V is undefined",
     [](const Case&, const Outcome&, const Diff& d) { return only_sr(d, 0x02); }},
    {"DIVU", "a division that overflows sets V and keeps N, Z and C (the helpers' division rule)",
     [](const Case& c, const Outcome&, const Diff& d) { return (c.final.sr & 0x02) && only_sr(d, 0x0D); }},
    {"DIVS", "a division that overflows sets V and keeps N, Z and C (the helpers' division rule)",
     [](const Case& c, const Outcome&, const Diff& d) { return (c.final.sr & 0x02) && only_sr(d, 0x0D); }},
    {"CHK", "CHK writes N only when the check fails (the routines' flag rule for CHK)",
     [](const Case& c, const Outcome&, const Diff& d) {
         // CHK is at most 6 bytes long, so a larger step means a jump to the handler. The
         // subtraction is unsigned, so a handler below the instruction also gives a large number.
         return c.final.pc - c.initial.pc <= 6 && only_sr(d, 0x08);  // no trap taken
     }},
    {"STOP",
     "pc after STOP is the next instruction's address (the stopped state resumes there); the suite's pc is the "
     "prefetch address, which a stopped chip has not advanced past the immediate",
     [](const Case& c, const Outcome& o, const Diff& d) {
         // For a STOP at 0xC00 the interpreter ends at 0xC04, which run_case() reports as 0xC08,
         // while the suite expects 0xC04.
         return o.stopped && d.pc_only && !d.sr && !d.ram && !d.cycles && o.pc == c.final.pc + 4;
     }},
};

// Through the callbacks alone, or with every even 64 KB page given to the
// interpreter for fetches and data (odd pages through the callbacks).
void run_suite(bool pages) {
    // Other tests share this memory, and run_case() clears only touched addresses, so it must
    // start out all zero.
    test_memory::clear();
    std::filesystem::path dir = std::filesystem::path(EMBER_SHARED_DIR) / "testdata" / "m68000";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no suite at " << dir;
    m68k_init();
    // Static, so the table outlives this call for an interpreter that holds on to the pointer.
    static unsigned char* even_pages[256];
    for (int i = 0; i < 256; i++) even_pages[i] = i % 2 ? nullptr : ram.data() + (i << 16);
    if (pages) {
        m68k_set_memory_pages(even_pages);
        m68k_set_data_pages(even_pages, even_pages);
    }
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".bin") files.push_back(e.path().string());
    // Directory iteration has no fixed order; sorting keeps reports comparable between runs.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    const char* only = std::getenv("M68K_SUITE_ONLY");
    int total_pass = 0, total_masked = 0, total_fail = 0;
    std::printf("%-24s %6s %6s %8s %6s\n", "file", "passed", "masked", "excluded", "failed");
    for (auto& path : files) {
        std::string file = std::filesystem::path(path).filename().string();
        // The variable selects by the start of the file name, so one value can pick several files.
        if (only && file.find(only) != 0) continue;
        std::vector<Case> cases;
        ASSERT_TRUE(load_file(path, cases)) << path;
        int pass = 0, masked = 0, fail = 0;
        std::vector<const char*> reasons;
        for (auto& c : cases) {
            Outcome o = run_case(c);
            Diff d = compare(c, o);
            if (!d.regs && !d.sr && !d.ram && !d.cycles) {
                pass++;
                continue;
            }
            const Mask* hit = nullptr;
            // Only cases with a difference get here.
            for (auto& m : kMasks)
                if (file.rfind(m.file_prefix, 0) == 0 && file[std::strlen(m.file_prefix)] == '.' && m.applies(c, o, d)) {
                    hit = &m;
                    break;
                }
            if (hit) {
                masked++;
                // Comparing pointers is enough to list a reason once, as they all come straight
                // from kMasks.
                if (std::find(reasons.begin(), reasons.end(), hit->reason) == reasons.end()) reasons.push_back(hit->reason);
                continue;
            }
            fail++;
            // ADD_FAILURE does not end the test, so the remaining cases still run and are
            // reported.
            ADD_FAILURE() << file << " " << c.name << ":" << d.text;
        }
        std::printf("%-24s %6d %6d %8d %6d\n", file.c_str(), pass, masked, 0, fail);
        for (const char* r : reasons) std::printf("    masked: %s\n", r);
        total_pass += pass;
        total_masked += masked;
        total_fail += fail;
    }
    std::printf("total: %d passed, %d masked, 0 excluded, %d failed\n", total_pass, total_masked, total_fail);
    EXPECT_EQ(total_fail, 0);
    m68k_init();
}

TEST(M68kSuite, EveryFilePassesOutsideMasks) { run_suite(false); }

TEST(M68kSuite, EveryFilePassesOutsideMasksThroughPages) { run_suite(true); }
