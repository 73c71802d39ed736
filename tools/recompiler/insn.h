// One guest instruction as the translator sees it: the shared decoder's
// classification of the opcode word plus everything its extension words
// fix (immediates, displacements, absolute and PC-relative addresses,
// branch targets), read from the ROM image once, so that a routine never
// fetches instruction words at run time. Extension words are taken in the
// interpreter's fetch order.
#pragma once

#include <cstdint>
#include <string>

#include "m68k/decode.h"
#include "tools/recompiler/image.h"

// An effective address with its extension words resolved.
struct EaOperand {
    int mode = M68K_EA_NONE;   // M68kEa
    int reg = 0;               // register of the mode field
    uint32_t value = 0;        // displacement (d16(An), d8(An,Xn)), absolute or
                               // PC-relative address (with d8 for PC,Xn), immediate
    int index = 0;             // d8(An,Xn), d8(PC,Xn): 0-7 D0-D7, 8-15 A0-A7
    bool index_long = false;
};

// How control leaves an instruction.
enum InsnFlow {
    kFlowNext,          // falls through (DIVU/DIVS and CHK may also raise)
    kFlowBranch,        // BRA: constant target, no fall-through
    kFlowCondBranch,    // Bcc, DBcc: constant target or fall-through
    kFlowCall,          // BSR, JSR: exit, returns to the next instruction
    kFlowJump,          // JMP: exit
    kFlowReturn,        // RTS, RTR, RTE: exit to a popped address
    kFlowSrWrite,       // MOVE/ANDI/ORI/EORI to SR: exit to the next instruction
    kFlowException,     // ILLEGAL, unmeaning words, line A, line F: exit
    kFlowUntranslated,  // TRAP, TRAPV, STOP, RESET, or bytes that are not all ROM
};

struct Insn {
    uint32_t address = 0;
    uint32_t opcode = 0;
    M68kOpInfo info{};
    uint32_t length = 2;       // bytes
    EaOperand src, dst;        // the <ea> (src) and MOVE's destination (dst)
    uint32_t ext = 0;          // immediate of ORI..CMPI and the SR/CCR forms, bit
                               // number, MOVEM mask, LINK/MOVEP displacement
    uint32_t target = 0;       // constant target of a branch, BSR, JSR or JMP
    bool has_target = false;
    InsnFlow flow = kFlowNext;
    unsigned cycles = 0;       // translation-time cost (run-time parts apart)
};

// Decodes the instruction at an even code address. Returns false when any
// of its words lies outside the address's code region (it is then
// untranslatable, and `out` says kFlowUntranslated with length 2).
bool insn_decode(const GuestImage& image, uint32_t address, Insn* out);

// The instruction in Motorola syntax, from the shared disassembler.
std::string insn_text(const GuestImage& image, uint32_t address, uint32_t* length);

uint32_t insn_next(const Insn& insn);
