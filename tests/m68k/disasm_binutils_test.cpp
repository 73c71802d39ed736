// Cross-check of the disassembler with Debian's m68k assembler: the text of
// every opcode word (with fixed extension words) is assembled again and must
// give back the same words. Branches and PC-relative operands, whose text
// shows target addresses, are left to the encoding table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "m68k/m68k.h"
#include "tests/m68k/test_memory.h"

namespace {

// Extension words without bits 8-10 set: the 68000 ignores those bits of a
// brief index word, so an assembler would not reproduce them.
const uint16_t kExt[4] = {0x3004, 0x5806, 0x7808, 0x0010};

struct Line {
    uint32_t opcode;
    std::vector<uint16_t> words;
    std::string text;
    bool byte_immediate_first;  // first extension word holds a byte immediate
};

bool skipped(const std::string& text) {
    std::string m = text.substr(0, text.find(' '));
    std::string base = m.substr(0, m.find('.'));
    if (base == "dc" || text.find("(PC") != std::string::npos) return true;
    if (base[0] == 'b' && base != "bchg" && base != "bclr" && base != "bset" && base != "btst") return true;
    if (base.rfind("db", 0) == 0) return true;
    // the assembler picks ADDI/SUBI/CMPI/ANDI/ORI or ADDQ/SUBQ for these
    static const char* const immediate_forms[] = {"or", "and", "sub", "add", "cmp"};
    for (const char* f : immediate_forms)
        if (base == f && text.find('#') != std::string::npos) return true;
    return false;
}

// Motorola text as the GNU assembler reads it: 0x numbers, absolute
// addresses in parentheses ("$1234.w" becomes "(0x1234).w").
std::string to_gas(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '$') {
            out += text[i];
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) j++;
        std::string number = "0x" + text.substr(i + 1, j - i - 1);
        if (j + 1 < text.size() && text[j] == '.' && (text[j + 1] == 'w' || text[j + 1] == 'l')) {
            out += "(" + number + ")." + text[j + 1];
            j += 2;
        } else {
            out += number;
        }
        i = j - 1;
    }
    return out;
}

bool hex_word_token(const std::string& f) {
    if (f.size() < 4 || f.size() % 4) return false;
    for (char c : f)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    return true;
}

TEST(M68kDisasmBinutils, TextAssemblesBackToTheSameWords) {
    if (std::system("command -v m68k-linux-gnu-as >/dev/null 2>&1") != 0) GTEST_SKIP() << "no m68k-linux-gnu-as";
    test_memory::clear();
    m68k_init();
    std::vector<Line> lines;
    char buf[100];
    for (uint32_t op = 0; op < 0x10000; op++) {
        test_memory::load(0x1000, {static_cast<uint16_t>(op), kExt[0], kExt[1], kExt[2], kExt[3]});
        unsigned length = m68k_disassemble(buf, 0x1000, M68K_CPU_TYPE_68000);
        std::string text = buf;
        if (skipped(text)) continue;
        Line l{op, {static_cast<uint16_t>(op)}, text, false};
        for (unsigned i = 1; i < length / 2; i++) l.words.push_back(kExt[i - 1]);
        // A byte immediate (or a static bit number) fills only the low byte
        // of its extension word; the assembler writes 0 above it.
        size_t space = text.find(' ');
        size_t operands = space == std::string::npos ? std::string::npos : text.find_first_not_of(' ', space);
        bool imm_first = operands != std::string::npos && text[operands] == '#';
        bool imm_word_first = imm_first && text[operands + 1] == '$';
        bool bit_op = text.rfind("btst", 0) == 0 || text.rfind("bchg", 0) == 0 || text.rfind("bclr", 0) == 0 ||
                      text.rfind("bset", 0) == 0;
        bool ccr_logic = text.find(",CCR") != std::string::npos && text.rfind("move", 0) != 0;
        bool byte_size = text.find(".b ") != std::string::npos;
        l.byte_immediate_first = (imm_word_first && (byte_size || ccr_logic)) || (imm_first && bit_op) ||
                                 (byte_size && text.find(",#$") != std::string::npos);
        lines.push_back(l);
    }
    ASSERT_GT(lines.size(), 40000u);

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("m68k_dis_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream src(dir / "t.s");
        for (auto& l : lines) src << '\t' << to_gas(l.text) << '\n';
    }
    std::string cmd = "m68k-linux-gnu-as -m68000 --register-prefix-optional -al=" + (dir / "t.lst").string() +
                      " -o " + (dir / "t.o").string() + " " + (dir / "t.s").string() + " 2>" +
                      (dir / "errors").string();
    int rc = std::system(cmd.c_str());
    std::ifstream errs(dir / "errors");
    std::string first_error;
    std::getline(errs, first_error);
    std::getline(errs, first_error);
    ASSERT_EQ(rc, 0) << first_error;

    // Listing lines: line number, address, hex words, tab, source; long
    // instructions continue on lines with the same number and no source.
    std::map<size_t, std::string> hex;
    std::ifstream lst(dir / "t.lst");
    std::string row;
    while (std::getline(lst, row)) {
        std::istringstream in(row.substr(0, row.find('\t')));
        size_t number;
        std::string address;
        if (!(in >> number)) continue;
        std::vector<std::string> fields;
        for (std::string f; in >> f;) fields.push_back(f);
        bool continuation = row.find('\t') == std::string::npos;
        size_t first = continuation ? 0 : 1;  // skip the address
        if (first > fields.size()) continue;
        for (size_t i = first; i < fields.size(); i++) {
            if (!hex_word_token(fields[i])) break;  // page headers carry no words
            hex[number] += fields[i];
        }
    }
    std::filesystem::remove_all(dir);

    int mismatches = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const Line& l = lines[i];
        std::string got = hex[i + 1];
        std::string want;
        char w[8];
        for (size_t k = 0; k < l.words.size(); k++) {
            uint16_t v = l.words[k];
            // a byte immediate occupies the low byte of its word
            if (k == 1 && l.byte_immediate_first) v &= 0xFF;
            std::snprintf(w, sizeof w, "%04X", v);
            want += w;
        }
        if (got != want && mismatches++ < 20) ADD_FAILURE() << l.text << ": words " << want << ", assembled " << got;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
