// The disassembler against a table of encodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "m68k/m68k.h"
#include "tests/m68k/test_memory.h"

namespace {

// The words do double duty: they are loaded as the instruction, and their number gives the
// expected length. A row must therefore hold exactly the words the instruction uses, with no
// padding.
struct DisCase {
    std::vector<uint16_t> words;
    const char* text;
};

// Branch and PC-relative texts show absolute targets, so the expected strings depend on this
// address. For 0x6702 the target is 0x1000 + 2 + 2, hence "beq.s $1004"; moving kAt means
// rewriting those rows.
constexpr uint32_t kAt = 0x1000;

// Puts the words into guest memory and disassembles from there, handing back the length in bytes
// through the pointer.
std::string dis(const std::vector<uint16_t>& words, unsigned* length) {
    test_memory::load(kAt, words);
    // The disassembler is not told the size of this buffer, so it has to exceed the longest text
    // that can be produced.
    char buf[100];
    *length = m68k_disassemble(buf, kAt, M68K_CPU_TYPE_68000);
    // The conversion to std::string copies the text before buf goes out of scope, and makes the
    // comparison in the test one of characters instead of pointers.
    return buf;
}

// The rows cover the places where a field needs interpreting. Displacements are signed (0xFFFE
// gives -$2), a zero count in addq means 8, and the movem mask runs backwards for -(SP), so 0xFFFE
// there names the same registers as 0x7FFF does for (SP)+. Words that are no 68000 instruction
// must come out as dc.w with a length of one word.
TEST(M68kDisasm, TableOfEncodings) {
    const DisCase cases[] = {
        {{0x4E71}, "nop"},
        {{0x4E75}, "rts"},
        {{0x4AFC}, "illegal"},
        {{0x4E74}, "dc.w    $4E74"},
        {{0xA123}, "dc.w    $A123"},
        {{0xF800}, "dc.w    $F800"},
        {{0x3200}, "move.w  D0,D1"},
        {{0x2F00}, "move.l  D0,-(SP)"},
        {{0x2500}, "move.l  D0,-(A2)"},
        {{0x10D9}, "move.b  (A1)+,(A0)+"},
        {{0x33FC, 0x1234, 0x00F0, 0x0000}, "move.w  #$1234,$F00000.l"},
        {{0x3028, 0xFFFE}, "move.w  -$2(A0),D0"},
        {{0x3030, 0x1804}, "move.w  $4(A0,D1.l),D0"},
        {{0x303B, 0xA0FE}, "move.w  $1000(PC,A2.w),D0"},
        {{0x303A, 0x0010}, "move.w  $1012(PC),D0"},
        {{0x3038, 0x8000}, "move.w  $8000.w,D0"},
        {{0x2C7C, 0x0001, 0x0000}, "movea.l #$10000,A6"},
        {{0x7A80}, "moveq   #-$80,D5"},
        {{0x702A}, "moveq   #$2A,D0"},
        {{0x0640, 0x0100}, "addi.w  #$100,D0"},
        {{0x0C39, 0x0012, 0x0010, 0x0000}, "cmpi.b  #$12,$100000.l"},
        {{0x5288}, "addq.l  #1,A0"},
        {{0x5F41}, "subq.w  #7,D1"},
        {{0x5040}, "addq.w  #8,D0"},
        {{0xD081}, "add.l   D1,D0"},
        {{0xD350}, "add.w   D1,(A0)"},
        {{0xD1C9}, "adda.l  A1,A0"},
        {{0x9EFC, 0x000C}, "suba.w  #$C,SP"},
        {{0xB380}, "eor.l   D1,D0"},
        {{0xB549}, "cmpm.w  (A1)+,(A2)+"},
        {{0xB0BC, 0x0000, 0x0010}, "cmp.l   #$10,D0"},
        {{0xC0FC, 0x0D79}, "mulu.w  #$D79,D0"},
        {{0x81C1}, "divs.w  D1,D0"},
        {{0xC300}, "abcd    D0,D1"},
        {{0x8109}, "sbcd    -(A1),-(A0)"},
        {{0xD380}, "addx.l  D0,D1"},
        {{0x9149}, "subx.w  -(A1),-(A0)"},
        {{0xC141}, "exg     D0,D1"},
        {{0xC149}, "exg     A0,A1"},
        {{0xC389}, "exg     D1,A1"},
        {{0xE348}, "lsl.w   #1,D0"},
        {{0xE0A9}, "lsr.l   D0,D1"},
        {{0xE1C8}, "dc.w    $E1C8"},
        {{0xE1D0}, "asl.w   (A0)"},
        {{0xE5F8, 0x1000}, "roxl.w  $1000.w"},
        {{0xEE1A}, "ror.b   #7,D2"},
        {{0x0800, 0x0003}, "btst.l  #3,D0"},
        {{0x03D0}, "bset.b  D1,(A0)"},
        {{0x0188, 0x0010}, "movep.w D0,$10(A0)"},
        {{0x0549, 0xFFFC}, "movep.l -$4(A1),D2"},
        {{0x4480}, "neg.l   D0"},
        {{0x4A39, 0x0010, 0x0000}, "tst.b   $100000.l"},
        {{0x4AD0}, "tas     (A0)"},
        {{0x4210}, "clr.b   (A0)"},
        {{0x4840}, "swap    D0"},
        {{0x4880}, "ext.w   D0"},
        {{0x48C7}, "ext.l   D7"},
        {{0x4E56, 0xFFF0}, "link    A6,#-$10"},
        {{0x4E5E}, "unlk    A6"},
        {{0x4E60}, "move    A0,USP"},
        {{0x4E69}, "move    USP,A1"},
        {{0x46FC, 0x2700}, "move.w  #$2700,SR"},
        {{0x40C0}, "move.w  SR,D0"},
        {{0x44FC, 0x0004}, "move.w  #$4,CCR"},
        {{0x007C, 0x0700}, "ori     #$700,SR"},
        {{0x023C, 0x00FE}, "andi    #$FE,CCR"},
        {{0x4E72, 0x2000}, "stop    #$2000"},
        {{0x4E4F}, "trap    #15"},
        {{0x4E73}, "rte"},
        {{0x4E76}, "trapv"},
        {{0x4E70}, "reset"},
        {{0x4E90}, "jsr     (A0)"},
        {{0x4EF9, 0x00C0, 0x0400}, "jmp     $C00400.l"},
        {{0x4EFB, 0x0002}, "jmp     $1004(PC,D0.w)"},
        {{0x41F9, 0x0010, 0xFD80}, "lea     $10FD80.l,A0"},
        {{0x4879, 0x0000, 0x1234}, "pea     $1234.l"},
        {{0x48E7, 0xFFFE}, "movem.l D0-D7/A0-A6,-(SP)"},
        {{0x4CDF, 0x7FFF}, "movem.l (SP)+,D0-D7/A0-A6"},
        {{0x48A0, 0xC001}, "movem.w D0-D1/SP,-(A0)"},
        {{0x4C90, 0x0305}, "movem.w (A0),D0/D2/A0-A1"},
        {{0x4185}, "chk.w   D5,D0"},
        {{0x57C0}, "seq     D0"},
        {{0x51C8, 0xFFFE}, "dbra    D0,$1000"},
        {{0x5ECF, 0x0010}, "dbgt    D7,$1012"},
        {{0x6000, 0x0100}, "bra.w   $1102"},
        {{0x6702}, "beq.s   $1004"},
        {{0x61FE}, "bsr.s   $1000"},
        {{0x6EFF}, "bgt.s   $1001"},
    };
    test_memory::clear();
    for (const auto& c : cases) {
        // Filled in by dis() in the first check and read by the second, so the two checks have to
        // stay in this order.
        unsigned length = 0;
        EXPECT_EQ(dis(c.words, &length), c.text) << "words from $" << std::hex << c.words[0];
        // Lengths count bytes: the four words of move.w #$1234,$F00000.l must give 8.
        EXPECT_EQ(length, 2 * c.words.size()) << c.text;
    }
}

// Checks only the form of the output, for words the table above does not list. The ASSERT macros
// end the test at the first bad word, which avoids thousands of repeated failures.
TEST(M68kDisasm, EveryOpcodeWordDecodesToOneLine) {
    test_memory::clear();
    m68k_init();
    char buf[100];
    // The counter is wider than an opcode word because a 16-bit one would wrap from 0xFFFF to 0
    // and the loop would not end.
    for (uint32_t op = 0; op < 0x10000; op++) {
        // Four extension words are enough for the longest 68000 instruction, such as move.l
        // #imm,abs.l with two words for each operand.
        test_memory::load(kAt, {static_cast<uint16_t>(op), 0x0102, 0x0304, 0x0506, 0x0708});
        unsigned length = m68k_disassemble(buf, kAt, M68K_CPU_TYPE_68000);
        std::string s = buf;
        ASSERT_FALSE(s.empty()) << op;
        ASSERT_EQ(s.find('\n'), std::string::npos) << op;
        ASSERT_EQ(s.find('?'), std::string::npos) << op << " " << s;
        // One opcode word gives the minimum of 2 bytes, and four extension words bring the maximum
        // to 2 + 8 = 10.
        ASSERT_TRUE(length >= 2 && length <= 10 && length % 2 == 0) << op << " " << s;
    }
}

}  // namespace
