#include "tools/recompiler/emit.h"

#include <cstdarg>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>


namespace {

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string addr_lit(uint32_t a) { return a <= 0xFFFFFF ? fmt("0x%06Xu", a) : fmt("0x%08Xu", a); }
std::string hex_lit(uint32_t v) { return fmt("0x%Xu", v); }
const char* sfx(int b) { return b == 1 ? "8" : b == 2 ? "16" : "32"; }
std::string mask_lit(int b) { return b == 1 ? "0xFFu" : b == 2 ? "0xFFFFu" : "0xFFFFFFFFu"; }
std::string sx16(const std::string& e) { return "static_cast<uint32_t>(static_cast<int16_t>(" + e + "))"; }
std::string sx8(const std::string& e) { return "static_cast<uint32_t>(static_cast<int8_t>(" + e + "))"; }
std::string plus(const std::string& base, uint32_t disp) {
    int32_t d = static_cast<int32_t>(disp);
    if (d == 0) return base;
    if (d < 0) return base + " - " + hex_lit(0u - disp);
    return base + " + " + hex_lit(disp);
}

// Conditions 0-15 on the routine's flags.
std::string cond(uint32_t cc) {
    static const char* const text[16] = {
        "true", "false", "!f.c && !f.z", "f.c || f.z", "!f.c", "f.c", "!f.z", "f.z", "!f.v", "f.v", "!f.n", "f.n",
        "f.n == f.v", "f.n != f.v", "!f.z && f.n == f.v", "f.z || f.n != f.v"};
    return text[cc & 15];
}

// The conditions a Bcc tests after a comparison of `cd` with `cs` of b
// bytes, as the comparison of the two (d - s sets the flags); those of V
// and N alone stay on the flags.
std::string compared(uint32_t cc, int b) {
    const std::string u = b == 4 ? "" : b == 2 ? "static_cast<uint16_t>" : "static_cast<uint8_t>";
    const std::string i = b == 4 ? "static_cast<int32_t>" : b == 2 ? "static_cast<int16_t>" : "static_cast<int8_t>";
    auto rel = [](const std::string& t, const char* op) {
        return t.empty() ? std::string("cd ") + op + " cs" : t + "(cd) " + op + " " + t + "(cs)";
    };
    switch (cc & 15) {
    case 2: return rel(u, ">");
    case 3: return rel(u, "<=");
    case 4: return rel(u, ">=");
    case 5: return rel(u, "<");
    case 6: return rel(u, "!=");
    case 7: return rel(u, "==");
    case 12: return rel(i, ">=");
    case 13: return rel(i, "<");
    case 14: return rel(i, ">");
    case 15: return rel(i, "<=");
    default: return cond(cc);
    }
}

// The routine keeps the guest registers it uses in locals d0-d7 and a0-a7,
// the flags in `f` and the two counters in `clk`. The write-back stores the
// registers the routine assigns, the flags and the counters into the
// machine: at `leave`, where every exit goes, and at `raise` and `set_sr`
// before the two calls that read and change the machine's state.
struct Emitter {
    Emitter(const GuestImage& i, const Routine& routine) : image(i), r(routine) {}
    const GuestImage& image;
    const Routine& r;
    std::set<uint32_t> used_labels;
    std::vector<std::string> body;   // the current instruction's statements
    uint32_t used = 0;               // registers named: bits 0-7 D0-D7, 8-15 A0-A7
    uint32_t written = 0;            // registers assigned
    bool leaves = false;             // some exit jumps to `leave`
    bool raises = false;             // some path raises an exception
    bool sets_sr = false;            // some path calls cpu_set_sr
    std::map<uint32_t, int> fused;   // Bcc tested on its compare's operands -> their size
    std::set<uint32_t> labels;       // instructions that more than one path reaches
    bool compares = false;           // `cs` and `cd` are used

    void L(const std::string& s) { body.push_back(s); }

    std::string D(int n) {
        used |= 1u << n;
        return fmt("d%d", n);
    }
    std::string A(int n) {
        used |= 1u << (8 + n);
        return fmt("a%d", n);
    }
    std::string R(int n) { return n < 8 ? D(n) : A(n - 8); }
    // The same names where the instruction assigns the register.
    std::string wD(int n) {
        written |= 1u << n;
        return D(n);
    }
    std::string wA(int n) {
        written |= 1u << (8 + n);
        return A(n);
    }
    std::string wR(int n) { return n < 8 ? wD(n) : wA(n - 8); }

    // An entry's trace being written (see emit_routine): its entry point,
    // the instructions it holds, its own labels, and the instructions
    // outside it at which its paths continue in the routine's body.
    const std::set<uint32_t>* region = nullptr;
    uint32_t trace_entry = 0;
    std::set<uint32_t> trace_labels, side_exits;
    bool trace_leaves = false;    // some path of the trace leaves the routine
    bool trace_unsafe = false;    // it raises or writes SR: no trace then

    std::string label(uint32_t a) {
        if (region) {
            if (region->count(a)) {
                trace_labels.insert(a);
                return fmt("T%06X_%06X", trace_entry, a);
            }
            side_exits.insert(a);
            return fmt("S%06X_%06X", trace_entry, a);
        }
        used_labels.insert(a);
        return fmt("L_%06X", a);
    }
    bool held(uint32_t a) const { return r.insns.count(a) != 0; }

    // The clock. The costs and counts of the instructions since the last
    // update of `clk` are pending here and added where the clock must be
    // exact: before a label, an exit, a deadline check, an exception or a
    // status-register write. An access passes them to its out-of-line half
    // (clk.at), which is the only part of it that shows the clock.
    unsigned pend_cycles = 0, pend_instrs = 0;
    void count(unsigned cycles) {
        pend_cycles += cycles;
        pend_instrs += 1;
    }
    std::string clock() const {
        if (!pend_cycles && !pend_instrs) return "clk";
        return fmt("clk.at(%u, %u)", pend_cycles, pend_instrs);
    }
    // Adds the pending part (and a run-time part) to `clk`.
    void flush(const std::string& indent = "", const std::string& extra = "") {
        if (pend_cycles || !extra.empty()) {
            std::string c = pend_cycles ? fmt("%u", pend_cycles) : "";
            if (!extra.empty()) c = c.empty() ? extra : c + " + " + extra;
            L(indent + "clk.cycles += " + c + ";");
        }
        if (pend_instrs) L(indent + fmt("clk.instrs += %u;", pend_instrs));
        pend_cycles = pend_instrs = 0;
    }
    // One path of a branch: the pending part plus this path's own cycles,
    // added on it; the other path keeps the pending part.
    struct Pending {
        unsigned cycles, instrs;
    };
    Pending fork(unsigned path_cycles) {
        const Pending saved{pend_cycles, pend_instrs};
        pend_cycles += path_cycles;
        return saved;
    }
    void join(Pending saved) {
        pend_cycles = saved.cycles;
        pend_instrs = saved.instrs;
    }

    // Leave with pc = `target` (an expression), through the write-back.
    void leave_to(const std::string& target, const std::string& indent = "") {
        L(indent + "cpu.pc = " + target + ";");
        flush(indent);
        if (region) {
            L(indent + fmt("goto leave_T%06X;", trace_entry));
            trace_leaves = true;
        } else {
            L(indent + "goto leave;");
            leaves = true;
        }
    }
    void exit_to(uint32_t a) { leave_to(addr_lit(a)); }
    // The machine's state is complete before these calls, which read and
    // change it; the routine returns right after them.
    void raise(int vector, uint32_t pushed, const std::string& indent = "") {
        L(indent + fmt("vector = %d;", vector));
        L(indent + "pushed = " + addr_lit(pushed) + ";");
        flush(indent);
        L(indent + "goto raise;");
        if (region) trace_unsafe = true;
        else raises = true;
    }
    void set_sr_and_leave(const std::string& sr, const std::string& next) {
        L("new_sr = " + sr + ";");
        L("cpu.pc = " + next + ";");
        flush();
        L("goto set_sr;");
        if (region) trace_unsafe = true;
        else sets_sr = true;
    }
    // A taken branch: inside the routine (with the deadline check when it
    // goes backwards), or out of it.
    void branch_to(const Insn& in, uint32_t t, const std::string& indent) {
        if (!held(t)) {
            leave_to(addr_lit(t), indent);
            return;
        }
        flush(indent);
        if (is_loop_check(r, in, t)) {
            L(indent + "if (clk.cycles >= cycle_deadline) {");
            leave_to(addr_lit(t), indent + "    ");
            L(indent + "}");
        }
        L(indent + "goto " + label(t) + ";");
    }

    // Address of a memory operand, bound to `name`; (An)+ and -(An) update
    // the register here, as the interpreter does when it computes it.
    std::string address(const EaOperand& e, int b, const char* name) {
        const int step = (b == 1 && e.reg == 7) ? 2 : b;
        auto index = [&]() { return e.index_long ? R(e.index) : sx16(R(e.index)); };
        switch (e.mode) {
        case M68K_EA_IND: L(fmt("const uint32_t %s = ", name) + A(e.reg) + ";"); break;
        case M68K_EA_POSTINC:
            L(fmt("const uint32_t %s = ", name) + A(e.reg) + ";");
            L(wA(e.reg) + fmt(" += %d;", step));
            break;
        case M68K_EA_PREDEC:
            L(wA(e.reg) + fmt(" -= %d;", step));
            L(fmt("const uint32_t %s = ", name) + A(e.reg) + ";");
            break;
        case M68K_EA_DISP: L(fmt("const uint32_t %s = ", name) + plus(A(e.reg), e.value) + ";"); break;
        case M68K_EA_INDEX: L(fmt("const uint32_t %s = ", name) + plus(A(e.reg) + " + " + index(), e.value) + ";"); break;
        case M68K_EA_PCINDEX: L(fmt("const uint32_t %s = ", name) + addr_lit(e.value) + " + " + index() + ";"); break;
        case M68K_EA_ABSW:
        case M68K_EA_ABSL:
        case M68K_EA_PCDISP: return addr_lit(e.value);
        default: L("// no address"); break;
        }
        return name;
    }
    // The operand's value, zero-extended from its size.
    std::string read(const EaOperand& e, int b, const char* name, const char* aname) {
        switch (e.mode) {
        case M68K_EA_DN: return b == 4 ? D(e.reg) : "(" + D(e.reg) + " & " + mask_lit(b) + ")";
        case M68K_EA_AN: return b == 4 ? A(e.reg) : "(" + A(e.reg) + " & " + mask_lit(b) + ")";
        case M68K_EA_IMM: return hex_lit(e.value);
        default: {
            std::string a = address(e, b, aname);
            L(fmt("const uint32_t %s = guest_read%s(", name, sfx(b)) + clock() + ", " + a + ");");
            return name;
        }
        }
    }
    void write_mem(int b, const std::string& a, const std::string& v) {
        L(fmt("guest_write%s(", sfx(b)) + clock() + ", " + a + ", " + v + ");");
    }
    void set_dn(int n, int b, const std::string& v) {
        if (b == 4) L(wD(n) + " = " + v + ";");
        else L(wD(n) + " = (" + D(n) + " & " + (b == 1 ? "0xFFFFFF00u" : "0xFFFF0000u") + ") | " + v + ";");
    }
    // Read, compute, write back: Dn in place, memory through one address.
    template <class F> void modify(const EaOperand& e, int b, F op) {
        if (e.mode == M68K_EA_DN) {
            set_dn(e.reg, b, op(read(e, b, "v", "a")));
            return;
        }
        std::string a = address(e, b, "a");
        L(fmt("const uint32_t v = guest_read%s(", sfx(b)) + clock() + ", " + a + ");");
        write_mem(b, a, op(std::string("v")));
    }

    std::string binop(int kind, int b, const std::string& s, const std::string& d) {
        switch (kind) {
        case M68K_K_ORI: case M68K_K_OR_ER: case M68K_K_OR_RE: return fmt("flags_logic%s(f, ", sfx(b)) + s + " | " + d + ")";
        case M68K_K_ANDI: case M68K_K_AND_ER: case M68K_K_AND_RE: return fmt("flags_logic%s(f, ", sfx(b)) + s + " & " + d + ")";
        case M68K_K_EORI: case M68K_K_EOR: return fmt("flags_logic%s(f, ", sfx(b)) + s + " ^ " + d + ")";
        case M68K_K_SUBI: case M68K_K_SUB_ER: case M68K_K_SUB_RE: case M68K_K_SUBQ: return fmt("alu_sub%s(f, ", sfx(b)) + s + ", " + d + ")";
        default: return fmt("alu_add%s(f, ", sfx(b)) + s + ", " + d + ")";
        }
    }

    // A comparison: the flags always; the operands too when the Bcc right
    // after it tests them directly (`fused`), so that the flags it does not
    // need are left for the compiler to drop.
    void compare(const Insn& in, int b, const std::string& s, const std::string& d) {
        if (fused.count(insn_next(in))) {
            L("cs = " + s + ";");
            L("cd = " + d + ";");
            L(fmt("alu_cmp%s(f, cs, cd);", sfx(b)));
            compares = true;
        } else {
            L(fmt("alu_cmp%s(f, ", sfx(b)) + s + ", " + d + ");");
        }
    }

    void translate(const Insn& in);
    std::string instruction(const Insn& in, uint32_t following);
};

const char* shift_name(int type, int left) {
    static const char* const n[4][2] = {{"asr", "asl"}, {"lsr", "lsl"}, {"roxr", "roxl"}, {"ror", "rol"}};
    return n[type & 3][left ? 1 : 0];
}

void Emitter::translate(const Insn& in) {
    const M68kOpInfo& i = in.info;
    const uint32_t op = in.opcode;
    const int b = i.size;
    const int rx = static_cast<int>((op >> 9) & 7);
    const int ry = static_cast<int>(op & 7);
    const uint32_t next = insn_next(in);
    const EaOperand& e = in.src;

    if (in.flow == kFlowUntranslated) {
        // Left to the interpreter: not counted here, and never an entry point.
        exit_to(in.address);
        return;
    }
    switch (i.kind) {
    case M68K_K_ILLEGAL:
    case M68K_K_ILLEGAL_OP:
        count(0);
        raise(4, in.address);
        return;
    case M68K_K_LINEA:
    case M68K_K_LINEF:
        count(4);
        raise(i.kind == M68K_K_LINEA ? 10 : 11, in.address);
        return;
    case M68K_K_BRA:
        count(10);
        branch_to(in, in.target, "");
        return;
    case M68K_K_BCC: {
        count(0);
        L("if (" + (fused.count(in.address) ? compared(op >> 8, fused[in.address]) : cond(op >> 8)) + ") {");
        const Pending p = fork(10);
        branch_to(in, in.target, "    ");
        join(p);
        L("}");
        pend_cycles += (op & 0xFF) ? 8 : 12;
        return;
    }
    case M68K_K_DBCC: {
        count(0);
        std::string ind;
        const uint32_t cc = (op >> 8) & 15;
        Pending p{};
        if (cc != 1) {
            // The condition's path and the counter's expiry both go on to
            // the next instruction, at different costs: each adds its own.
            L("if (" + cond(cc) + ") {");
            p = fork(12);
            flush("    ");
            join(p);
            L("} else {");
            ind = "    ";
        }
        L(ind + "const uint32_t w = (" + D(ry) + " - 1u) & 0xFFFFu;");
        L(ind + wD(ry) + " = (" + D(ry) + " & 0xFFFF0000u) | w;");
        L(ind + "if (w != 0xFFFFu) {");
        p = fork(10);
        branch_to(in, in.target, ind + "    ");
        join(p);
        L(ind + "}");
        pend_cycles += 14;
        if (cc != 1) {
            flush(ind);
            L("}");
        }
        return;
    }
    case M68K_K_SHIFT_REG:
        if (i.count_reg) {
            count(in.cycles);
            L("const uint32_t c = " + D(rx) + " & 63u;");
            flush("", "2 * static_cast<int64_t>(c)");
            set_dn(ry, b, fmt("alu_%s%s(f, ", shift_name(i.shift, i.left), sfx(b)) + D(ry) + ", c)");
        } else {
            count(in.cycles);
            set_dn(ry, b, fmt("alu_%s%s(f, ", shift_name(i.shift, i.left), sfx(b)) + D(ry) +
                              fmt(", %u)", (((op >> 9) - 1) & 7) + 1));
        }
        return;
    case M68K_K_BCHG_I: case M68K_K_BCLR_I: case M68K_K_BSET_I: case M68K_K_BCHG_R: case M68K_K_BCLR_R:
    case M68K_K_BSET_R:
        if (e.mode == M68K_EA_DN) {
            // The interpreter charges changes of the low word's bits 2 less.
            const bool imm = i.kind <= M68K_K_BSET_I;
            if (imm) {
                count(in.cycles - ((in.ext & 31) < 16 ? 2 : 0));
                L(fmt("const uint32_t m = 1u << %u;", in.ext & 31));
            } else {
                count(in.cycles - 2);
                L("const uint32_t bit = " + D(rx) + " & 31u;");
                flush("", "(bit < 16 ? 0 : 2)");
                L("const uint32_t m = 1u << bit;");
            }
            L("f.z = (" + D(ry) + " & m) == 0;");
            const char* how = (i.kind == M68K_K_BCHG_I || i.kind == M68K_K_BCHG_R) ? " ^= m;"
                              : (i.kind == M68K_K_BCLR_I || i.kind == M68K_K_BCLR_R) ? " &= ~m;" : " |= m;";
            L(wD(ry) + how);
            return;
        }
        break;
    default: break;
    }

    count(in.cycles);
    switch (i.kind) {
    case M68K_K_ORI: case M68K_K_ANDI: case M68K_K_SUBI: case M68K_K_ADDI: case M68K_K_EORI:
        modify(e, b, [&](const std::string& d) { return binop(i.kind, b, hex_lit(in.ext), d); });
        break;
    case M68K_K_CMPI: {
        std::string d = read(e, b, "d", "a");
        compare(in, b, hex_lit(in.ext), d);
        break;
    }
    case M68K_K_ORI_CCR: L("ccr_split(f, ccr_pack(f) | " + hex_lit(in.ext) + ");"); break;
    case M68K_K_ANDI_CCR: L("ccr_split(f, ccr_pack(f) & " + hex_lit(in.ext) + ");"); break;
    case M68K_K_EORI_CCR: L("ccr_split(f, ccr_pack(f) ^ " + hex_lit(in.ext) + ");"); break;
    case M68K_K_ORI_SR: case M68K_K_ANDI_SR: case M68K_K_EORI_SR: {
        const char* o = i.kind == M68K_K_ORI_SR ? " | " : i.kind == M68K_K_ANDI_SR ? " & " : " ^ ";
        set_sr_and_leave("sr_pack(f)" + std::string(o) + hex_lit(in.ext), addr_lit(next));
        break;
    }
    case M68K_K_BTST_I: case M68K_K_BTST_R: {
        const bool imm = i.kind == M68K_K_BTST_I;
        const std::string bit = imm ? fmt("%uu", in.ext & (e.mode == M68K_EA_DN ? 31 : 7))
                                    : "(" + D(rx) + (e.mode == M68K_EA_DN ? " & 31u)" : " & 7u)");
        std::string v = e.mode == M68K_EA_DN ? D(ry) : read(e, 1, "v", "a");
        L("f.z = (" + v + " & (1u << " + bit + ")) == 0;");
        break;
    }
    case M68K_K_BCHG_I: case M68K_K_BCLR_I: case M68K_K_BSET_I: case M68K_K_BCHG_R: case M68K_K_BCLR_R:
    case M68K_K_BSET_R: {
        const bool imm = i.kind <= M68K_K_BSET_I;
        L("const uint32_t m = 1u << " + (imm ? fmt("%uu", in.ext & 7) : "(" + D(rx) + " & 7u)") + ";");
        std::string a = address(e, 1, "a");
        L("const uint32_t v = guest_read8(" + clock() + ", " + a + ");");
        L("f.z = (v & m) == 0;");
        const char* how = (i.kind == M68K_K_BCHG_I || i.kind == M68K_K_BCHG_R) ? "v ^ m"
                          : (i.kind == M68K_K_BCLR_I || i.kind == M68K_K_BCLR_R) ? "v & ~m" : "v | m";
        write_mem(1, a, how);
        break;
    }
    case M68K_K_MOVEP_MR:
        L("const uint32_t a = " + plus(A(ry), in.ext) + ";");
        if (b == 4) {
            L("const uint32_t b0 = guest_read8(" + clock() + ", a);");
            L("const uint32_t b1 = guest_read8(" + clock() + ", a + 2u);");
            L("const uint32_t b2 = guest_read8(" + clock() + ", a + 4u);");
            L("const uint32_t b3 = guest_read8(" + clock() + ", a + 6u);");
            L(wD(rx) + " = (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;");
        } else {
            L("const uint32_t b0 = guest_read8(" + clock() + ", a);");
            L("const uint32_t b1 = guest_read8(" + clock() + ", a + 2u);");
            L(wD(rx) + " = (" + D(rx) + " & 0xFFFF0000u) | (b0 << 8) | b1;");
        }
        break;
    case M68K_K_MOVEP_RM:
        L("const uint32_t a = " + plus(A(ry), in.ext) + ";");
        if (b == 4) {
            L("guest_write8(" + clock() + ", a, " + D(rx) + " >> 24);");
            L("guest_write8(" + clock() + ", a + 2u, " + D(rx) + " >> 16);");
            L("guest_write8(" + clock() + ", a + 4u, " + D(rx) + " >> 8);");
            L("guest_write8(" + clock() + ", a + 6u, " + D(rx) + ");");
        } else {
            L("guest_write8(" + clock() + ", a, " + D(rx) + " >> 8);");
            L("guest_write8(" + clock() + ", a + 2u, " + D(rx) + ");");
        }
        break;
    case M68K_K_MOVE: {
        std::string v = read(e, b, "s", "as");
        L(fmt("const uint32_t v = flags_logic%s(f, ", sfx(b)) + v + ");");
        const EaOperand& d = in.dst;
        if (d.mode == M68K_EA_DN) {
            set_dn(d.reg, b, "v");
        } else if (d.mode == M68K_EA_PREDEC && b == 4) {
            // A long to -(An) goes out low word first.
            L(wA(d.reg) + " -= 4;");
            L("guest_write32_low_first(" + clock() + ", " + A(d.reg) + ", v);");
        } else {
            write_mem(b, address(d, b, "ad"), "v");
        }
        break;
    }
    case M68K_K_MOVEA: {
        std::string v = read(e, b, "s", "as");
        L(wA(rx) + " = " + (b == 2 ? sx16(v) : v) + ";");
        break;
    }
    case M68K_K_NEGX: modify(e, b, [&](const std::string& v) { return fmt("alu_negx%s(f, ", sfx(b)) + v + ")"; }); break;
    case M68K_K_NEG: modify(e, b, [&](const std::string& v) { return fmt("alu_neg%s(f, ", sfx(b)) + v + ")"; }); break;
    case M68K_K_NOT: modify(e, b, [&](const std::string& v) { return fmt("flags_logic%s(f, ~", sfx(b)) + v + ")"; }); break;
    case M68K_K_NBCD: modify(e, 1, [&](const std::string& v) { return "alu_nbcd8(f, " + v + ")"; }); break;
    case M68K_K_TAS: modify(e, 1, [&](const std::string& v) { return "(flags_logic8(f, " + v + ") | 0x80u)"; }); break;
    case M68K_K_CLR:
        if (e.mode == M68K_EA_DN) set_dn(ry, b, fmt("flags_logic%s(f, 0)", sfx(b)));
        else write_mem(b, address(e, b, "a"), fmt("flags_logic%s(f, 0)", sfx(b)));
        break;
    case M68K_K_TST: L(fmt("flags_logic%s(f, ", sfx(b)) + read(e, b, "v", "a") + ");"); break;
    case M68K_K_SCC: {
        const std::string v = "(" + cond(op >> 8) + ") ? 0xFFu : 0u";
        if (e.mode == M68K_EA_DN) set_dn(ry, 1, "(" + v + ")");
        else write_mem(1, address(e, 1, "a"), v);
        break;
    }
    case M68K_K_MOVE_FROM_SR:
        if (e.mode == M68K_EA_DN) set_dn(ry, 2, "sr_pack(f)");
        else write_mem(2, address(e, 2, "a"), "sr_pack(f)");
        break;
    case M68K_K_MOVE_TO_CCR: L("ccr_split(f, " + read(e, 2, "v", "a") + ");"); break;
    case M68K_K_MOVE_TO_SR: {
        const std::string v = read(e, 2, "v", "a");
        set_sr_and_leave(v, addr_lit(next));
        break;
    }
    case M68K_K_SWAP: L(wD(ry) + " = flags_logic32(f, (" + D(ry) + " << 16) | (" + D(ry) + " >> 16));"); break;
    case M68K_K_EXT:
        if (b == 2) set_dn(ry, 2, "flags_logic16(f, " + sx8(D(ry)) + ")");
        else L(wD(ry) + " = flags_logic32(f, " + sx16(D(ry)) + ");");
        break;
    case M68K_K_MOVEQ: L(wD(rx) + " = flags_logic32(f, " + fmt("0x%08Xu", static_cast<uint32_t>(static_cast<int8_t>(op & 0xFF))) + ");"); break;
    case M68K_K_PEA: {
        const std::string a = address(e, 4, "a");
        L("guest_push32(" + clock() + ", " + wA(7) + ", " + a + ");");
        break;
    }
    case M68K_K_LEA: {
        const std::string a = address(e, 4, "a");
        L(wA(rx) + " = " + a + ";");
        break;
    }
    case M68K_K_MOVEM_RM: {
        const uint32_t list = in.ext;
        if (e.mode == M68K_EA_PREDEC) {
            // Registers A7 down to D0, each long low word first, at falling
            // addresses; the address register takes the final address last.
            L("const uint32_t a = " + A(e.reg) + ";");
            uint32_t off = 0;
            for (int k = 0; k < 16; k++) {
                if (!(list & (1u << k))) continue;
                const std::string v = R(15 - k);
                if (b == 4) L("guest_write32_low_first(" + clock() + fmt(", a - %uu, ", off + 4) + v + ");");
                else L("guest_write16(" + clock() + fmt(", a - %uu, ", off + 2) + v + " & 0xFFFFu);");
                off += static_cast<uint32_t>(b);
            }
            L(wA(e.reg) + fmt(" = a - %uu;", off));
        } else {
            std::string a = address(e, b, "a");
            uint32_t off = 0;
            for (int k = 0; k < 16; k++) {
                if (!(list & (1u << k))) continue;
                const std::string at = off ? a + fmt(" + %uu", off) : a;
                if (b == 4) L("guest_write32(" + clock() + ", " + at + ", " + R(k) + ");");
                else L("guest_write16(" + clock() + ", " + at + ", " + R(k) + " & 0xFFFFu);");
                off += static_cast<uint32_t>(b);
            }
        }
        break;
    }
    case M68K_K_MOVEM_MR: {
        const uint32_t list = in.ext;
        std::string a;
        if (e.mode == M68K_EA_POSTINC) {
            L("const uint32_t a = " + A(e.reg) + ";");
            a = "a";
        } else {
            a = address(e, b, "a");
        }
        uint32_t off = 0;
        for (int k = 0; k < 16; k++) {
            if (!(list & (1u << k))) continue;
            const std::string at = off ? a + fmt(" + %uu", off) : a;
            if (b == 4) L(wR(k) + " = guest_read32(" + clock() + ", " + at + ");");
            else L(wR(k) + " = " + sx16("guest_read16(" + clock() + ", " + at + ")") + ";");
            off += static_cast<uint32_t>(b);
        }
        if (e.mode == M68K_EA_POSTINC) L(wA(e.reg) + fmt(" = a + %uu;", off));
        break;
    }
    case M68K_K_LINK:
        L("const uint32_t sp = " + A(7) + " - 4u;");
        L(wA(7) + " = sp;");
        L("guest_write32(" + clock() + ", sp, " + (ry == 7 ? std::string("sp + 4u") : A(ry)) + ");");
        L(wA(ry) + " = sp;");
        L(plus(A(7) + " = " + A(7), in.ext) + ";");
        break;
    case M68K_K_UNLK:
        L("const uint32_t sp = " + A(ry) + ";");
        L("const uint32_t v = guest_read32(" + clock() + ", sp);");
        L(wA(7) + " = sp + 4u;");
        L(wA(ry) + " = v;");
        break;
    case M68K_K_MOVE_TO_USP:
        L("if (cpu.flag_s) cpu.other_sp = " + A(ry) + ";");
        L("else " + wA(7) + " = " + A(ry) + ";");
        break;
    case M68K_K_MOVE_FROM_USP: L(wA(ry) + " = cpu.flag_s ? cpu.other_sp : " + A(7) + ";"); break;
    case M68K_K_NOP: break;
    case M68K_K_RTE:
        // SR word, then the return address; A7 is raised before cpu_set_sr,
        // which moves the post-pop stack pointer when S falls.
        L("const uint32_t sp = " + A(7) + ";");
        L("const uint32_t sr = guest_read16(" + clock() + ", sp);");
        L(wA(7) + " = sp + 2u;");
        L("const uint32_t t = guest_read32(" + clock() + ", sp + 2u);");
        L(A(7) + " = sp + 6u;");
        set_sr_and_leave("sr", "t");
        break;
    case M68K_K_RTS: leave_to("guest_pop32(" + clock() + ", " + wA(7) + ")"); break;
    case M68K_K_RTR:
        L("const uint32_t sp = " + A(7) + ";");
        L("ccr_split(f, guest_read16(" + clock() + ", sp));");
        L(wA(7) + " = sp + 2u;");
        L("const uint32_t t = guest_read32(" + clock() + ", sp + 2u);");
        L(A(7) + " = sp + 6u;");
        leave_to("t");
        break;
    case M68K_K_JMP: leave_to(address(e, 4, "t")); break;
    case M68K_K_JSR: {
        std::string t = address(e, 4, "t");
        L("guest_push32(" + clock() + ", " + wA(7) + ", " + addr_lit(next) + ");");
        leave_to(t);
        break;
    }
    case M68K_K_BSR:
        L("guest_push32(" + clock() + ", " + wA(7) + ", " + addr_lit(next) + ");");
        exit_to(in.target);
        break;
    case M68K_K_CHK:
        L("const int32_t bound = static_cast<int16_t>(" + read(e, 2, "s", "a") + ");");
        L("const int32_t v = static_cast<int16_t>(" + D(rx) + ");");
        L("f.z = v == 0;");
        L("f.v = 0;");
        L("f.c = 0;");
        L("if (v < 0 || v > bound) {");
        L("    f.n = v < 0;");
        {
            const Pending p = fork(0);
            raise(6, next, "    ");
            join(p);
        }
        L("}");
        break;
    case M68K_K_ADDQ:
    case M68K_K_SUBQ: {
        const uint32_t q = (((op >> 9) - 1) & 7) + 1;
        if (e.mode == M68K_EA_AN) L(wA(ry) + (i.kind == M68K_K_ADDQ ? " += " : " -= ") + fmt("%uu;", q));
        else modify(e, b, [&](const std::string& d) { return binop(i.kind, b, fmt("%uu", q), d); });
        break;
    }
    case M68K_K_OR_ER: case M68K_K_AND_ER: case M68K_K_SUB_ER: case M68K_K_ADD_ER:
        set_dn(rx, b, binop(i.kind, b, read(e, b, "s", "a"), D(rx)));
        break;
    case M68K_K_CMP: {
        const std::string src = read(e, b, "s", "a");
        compare(in, b, src, D(rx));
        break;
    }
    case M68K_K_OR_RE: case M68K_K_AND_RE: case M68K_K_SUB_RE: case M68K_K_ADD_RE: case M68K_K_EOR:
        modify(e, b, [&](const std::string& d) { return binop(i.kind, b, D(rx), d); });
        break;
    case M68K_K_ADDA: case M68K_K_SUBA: case M68K_K_CMPA: {
        std::string s = read(e, b, "s", "a");
        if (b == 2) s = sx16(s);
        if (i.kind == M68K_K_ADDA) L(wA(rx) + " += " + s + ";");
        else if (i.kind == M68K_K_SUBA) L(wA(rx) + " -= " + s + ";");
        else compare(in, 4, s, A(rx));
        break;
    }
    case M68K_K_CMPM:
        L(fmt("const uint32_t s = guest_read%s(", sfx(b)) + clock() + ", " + address(EaOperand{M68K_EA_POSTINC, ry}, b, "as") + ");");
        L(fmt("const uint32_t d = guest_read%s(", sfx(b)) + clock() + ", " + address(EaOperand{M68K_EA_POSTINC, rx}, b, "ad") + ");");
        compare(in, b, "s", "d");
        break;
    case M68K_K_DIVU:
    case M68K_K_DIVS: {
        const std::string s = read(e, 2, "s", "a");
        L(fmt("if (!alu_div%s16(f, ", i.kind == M68K_K_DIVU ? "u" : "s") + s + ", " + wD(rx) + ")) {");
        const Pending p = fork(0);
        raise(5, next, "    ");
        join(p);
        L("}");
        break;
    }
    case M68K_K_MULU:
    case M68K_K_MULS: {
        const std::string s = read(e, 2, "s", "a");
        L(wD(rx) + fmt(" = alu_mul%s16(f, ", i.kind == M68K_K_MULU ? "u" : "s") + s + ", " + D(rx) + ");");
        break;
    }
    case M68K_K_ABCD_RR: case M68K_K_SBCD_RR: case M68K_K_ADDX_RR: case M68K_K_SUBX_RR: {
        const int sz = (i.kind == M68K_K_ABCD_RR || i.kind == M68K_K_SBCD_RR) ? 1 : b;
        const std::string fn = i.kind == M68K_K_ABCD_RR ? "alu_abcd8" : i.kind == M68K_K_SBCD_RR ? "alu_sbcd8"
                               : std::string(i.kind == M68K_K_ADDX_RR ? "alu_addx" : "alu_subx") + sfx(b);
        set_dn(rx, sz, fn + "(f, " + D(ry) + ", " + D(rx) + ")");
        break;
    }
    case M68K_K_ABCD_MM: case M68K_K_SBCD_MM: case M68K_K_ADDX_MM: case M68K_K_SUBX_MM: {
        const int sz = (i.kind == M68K_K_ABCD_MM || i.kind == M68K_K_SBCD_MM) ? 1 : b;
        const std::string fn = i.kind == M68K_K_ABCD_MM ? "alu_abcd8" : i.kind == M68K_K_SBCD_MM ? "alu_sbcd8"
                               : std::string(i.kind == M68K_K_ADDX_MM ? "alu_addx" : "alu_subx") + sfx(b);
        L(fmt("const uint32_t s = guest_read%s(", sfx(sz)) + clock() + ", " + address(EaOperand{M68K_EA_PREDEC, ry}, sz, "as") + ");");
        std::string a = address(EaOperand{M68K_EA_PREDEC, rx}, sz, "ad");
        L(fmt("const uint32_t d = guest_read%s(", sfx(sz)) + clock() + ", " + a + ");");
        write_mem(sz, a, fn + "(f, s, d)");
        break;
    }
    case M68K_K_EXG_DD: case M68K_K_EXG_AA: case M68K_K_EXG_DA: {
        const std::string x = i.kind == M68K_K_EXG_AA ? wA(rx) : wD(rx);
        const std::string y = i.kind == M68K_K_EXG_DD ? wD(ry) : wA(ry);
        L("const uint32_t t = " + x + ";");
        L(x + " = " + y + ";");
        L(y + " = t;");
        break;
    }
    case M68K_K_SHIFT_MEM: {
        std::string a = address(e, 2, "a");
        L("const uint32_t v = guest_read16(" + clock() + ", " + a + ");");
        write_mem(2, a, fmt("alu_%s16(f, v, 1)", shift_name(i.shift, i.left)));
        break;
    }
    default: L(fmt("// kind %d has no translation", i.kind)); exit_to(in.address); break;
    }
}

std::string Emitter::instruction(const Insn& in, uint32_t following) {
    body.clear();
    translate(in);
    // Falling through: into the next instruction written (with the clock
    // brought up to date when other paths join there), to another one, or
    // out of the routine.
    const bool falls = in.flow == kFlowNext || in.flow == kFlowCondBranch;
    if (falls) {
        const uint32_t n = insn_next(in);
        if (n == following) {
            if (labels.count(n)) flush();
        } else if (held(n)) {
            flush();
            L("goto " + label(n) + ";");
        } else {
            exit_to(n);
        }
    }
    std::string s = "    {\n";
    for (const std::string& l : body) s += "        " + l + "\n";
    s += "    }\n";
    return s;
}

// The entry switch. Up to four entry points: a switch on pc itself, which
// the compiler turns into a few comparisons. From five on, pc is hashed
// into a dense range of cases (a jump table) by a multiplier chosen here,
// each case comparing the full pc with the one or few entry points that
// share its hash.
struct EntryHash {
    uint32_t multiplier = 0;
    int bits = 0;
};

uint32_t entry_bucket(uint32_t pc, const EntryHash& h) { return (pc * h.multiplier) >> (32 - h.bits); }

EntryHash choose_entry_hash(const std::vector<uint32_t>& e) {
    EntryHash best;
    int bits = 1;
    while ((1u << bits) < e.size()) bits++;
    bits = std::min(bits + 1, 16);
    size_t best_cost = SIZE_MAX;
    // A fixed sequence of odd multipliers, so that the output is the same
    // on every run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int attempt = 0; attempt < 512 && best_cost > e.size(); attempt++) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const EntryHash h{static_cast<uint32_t>(state >> 32) | 1u, bits};
        std::vector<uint32_t> load(1u << bits, 0);
        size_t cost = 0;   // comparisons summed over the entry points
        for (uint32_t pc : e) cost += ++load[entry_bucket(pc, h)];
        if (cost < best_cost) {
            best_cost = cost;
            best = h;
        }
    }
    return best;
}

void entry_switch(std::string& out, const std::vector<uint32_t>& e, const char* target = "L_%06X") {
    if (e.size() == 1) {
        out += "    if (entry == " + addr_lit(e[0]) + ") goto " + fmt(target, e[0]) + ";\n";
        return;
    }
    if (e.size() <= 4) {
        out += "    switch (entry) {\n";
        for (uint32_t pc : e) out += "    case " + addr_lit(pc) + ": goto " + fmt(target, pc) + ";\n";
        out += "    }\n";
        return;
    }
    const EntryHash h = choose_entry_hash(e);
    std::map<uint32_t, std::vector<uint32_t>> buckets;
    for (uint32_t pc : e) buckets[entry_bucket(pc, h)].push_back(pc);
    out += fmt("    switch ((entry * 0x%08Xu) >> %d) {\n", h.multiplier, 32 - h.bits);
    for (const auto& [k, pcs] : buckets) {
        out += fmt("    case %u:", k);
        for (uint32_t pc : pcs) out += " if (entry == " + addr_lit(pc) + ") goto " + fmt(target, pc) + ";";
        out += " break;\n";
    }
    out += "    }\n";
}

}  // namespace

std::string routine_name(uint32_t root) { return fmt("r_%06X", root); }

std::string quoted_text(const std::string& text) {
    std::string out = "\"";
    char prev = 0;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u > 0x7E || (c == '/' && prev == '*')) {
            out += fmt("\\%03o", u);
        } else {
            out += c;
        }
        prev = c;
    }
    return out + "\"";
}

// Bcc instructions reached only from the comparison right before them.
std::map<uint32_t, int> fusable_branches(const Routine& r) {
    std::map<uint32_t, int> preds;
    for (const auto& [a, in] : r.insns) {
        if (in.flow == kFlowNext || in.flow == kFlowCondBranch) preds[insn_next(in)]++;
        if (in.flow == kFlowBranch || in.flow == kFlowCondBranch) preds[in.target]++;
    }
    std::map<uint32_t, int> out;
    for (const auto& [a, in] : r.insns) {
        const int k = in.info.kind;
        if (in.flow != kFlowNext ||
            (k != M68K_K_CMP && k != M68K_K_CMPI && k != M68K_K_CMPA && k != M68K_K_CMPM))
            continue;
        const uint32_t n = insn_next(in);
        auto it = r.insns.find(n);
        if (it == r.insns.end() || it->second.info.kind != M68K_K_BCC || preds[n] != 1 || r.entries.count(n)) continue;
        out[n] = k == M68K_K_CMPA ? 4 : in.info.size;
    }
    return out;
}

// Instructions reached other than by falling through from the one written
// before them: entry points, branch targets, and fall-through targets
// written elsewhere.
std::set<uint32_t> join_points(const Routine& r) {
    std::set<uint32_t> out(r.entries.begin(), r.entries.end());
    for (auto it = r.insns.begin(); it != r.insns.end(); ++it) {
        const Insn& in = it->second;
        if ((in.flow == kFlowBranch || in.flow == kFlowCondBranch) && r.insns.count(in.target)) out.insert(in.target);
        auto nx = std::next(it);
        const uint32_t n = insn_next(in);
        if ((in.flow == kFlowNext || in.flow == kFlowCondBranch) && (nx == r.insns.end() || nx->first != n))
            out.insert(n);
    }
    return out;
}

// Whether a path leaves the routine at this instruction: a call, a jump, a
// return, or a branch or fall-through to an instruction the routine does
// not hold. (Deadline checks, exceptions and SR writes do not count.)
bool leaves_routine(const Routine& r, const Insn& in) {
    switch (in.flow) {
    case kFlowCall: case kFlowJump: case kFlowReturn: return true;
    case kFlowBranch: return !r.insns.count(in.target);
    case kFlowCondBranch: return !r.insns.count(in.target) || !r.insns.count(insn_next(in));
    case kFlowNext: return !r.insns.count(insn_next(in));
    default: return false;
    }
}

// The longest trace.
constexpr size_t kTraceInsns = 48;

// The instructions an entry's trace holds: of those reached from the entry
// point by the routine's own flow, the nearest first up to a bound, the
// ones from which a path leaves the routine within that set. Empty when no
// path from the entry does.
std::set<uint32_t> trace_region(const Routine& r, uint32_t entry) {
    std::set<uint32_t> near;
    std::map<uint32_t, std::vector<uint32_t>> preds;
    std::deque<uint32_t> queue{entry};
    std::vector<uint32_t> work;
    while (!queue.empty() && near.size() < kTraceInsns) {
        const uint32_t a = queue.front();
        queue.pop_front();
        auto it = r.insns.find(a);
        if (it == r.insns.end() || !near.insert(a).second) continue;
        const Insn& in = it->second;
        if (leaves_routine(r, in)) work.push_back(a);
        if (in.flow == kFlowBranch || in.flow == kFlowCondBranch) {
            queue.push_back(in.target);
            preds[in.target].push_back(a);
        }
        if (in.flow == kFlowNext || in.flow == kFlowCondBranch) {
            queue.push_back(insn_next(in));
            preds[insn_next(in)].push_back(a);
        }
    }
    std::set<uint32_t> out;
    while (!work.empty()) {
        const uint32_t a = work.back();
        work.pop_back();
        if (!near.count(a) || !out.insert(a).second) continue;
        for (uint32_t p : preds[a]) work.push_back(p);
    }
    if (!out.count(entry)) out.clear();
    return out;
}

namespace {

std::string reg_name(int k) { return fmt("%c%d", k < 8 ? 'd' : 'a', k & 7); }
std::string reg_slot(int k) { return fmt("cpu.%s[%d]", k < 8 ? "data_regs" : "addr_regs", k & 7); }

// Loads of the registers in `regs` (bits 0-7 D0-D7, 8-15 A0-A7) from the
// machine into the routine's locals.
std::string register_loads(uint32_t regs) {
    std::string s;
    for (int k = 0; k < 16; k++)
        if (regs & (1u << k)) s += "    " + reg_name(k) + " = " + reg_slot(k) + ";\n";
    return s;
}

// The write-back of the registers in `regs`, the flags and the counters.
std::string register_stores(uint32_t regs) {
    std::string s;
    for (int k = 0; k < 16; k++)
        if (regs & (1u << k)) s += "    " + reg_slot(k) + " = " + reg_name(k) + ";\n";
    return s + "    flags_store(f);\n    clock_store(clk);\n";
}

std::string listing(const GuestImage& image, uint32_t a) {
    uint32_t len;
    return fmt("    // %06X  ", a) + insn_text(image, a, &len) + "\n";
}

// What every writing of one routine's code starts from: the branches that
// test a comparison's operands, and the places where the body's clock is
// exact (its labels).
struct RoutineFacts {
    std::map<uint32_t, int> fused;
    std::set<uint32_t> labels;
};

// Some of a routine's code as written: one part per instruction in address
// order, and what writing it found.
struct Code {
    std::vector<std::pair<uint32_t, std::string>> parts;
    std::set<uint32_t> labels;   // the labels its jumps name
    std::set<uint32_t> joins;    // a trace's: where its paths go on in the body
    uint32_t used = 0;           // registers named
    uint32_t written = 0;        // registers assigned
    bool leaves = false, raises = false, sets_sr = false, compares = false;
    bool unsafe = false;         // a trace's: it raises or writes SR
};

// The routine's body (`region` null: every instruction it holds), or the
// trace of `entry` over the instructions of `region`.
Code write_code(const GuestImage& image, const Routine& routine, const RoutineFacts& facts,
                const std::set<uint32_t>* region = nullptr, uint32_t entry = 0) {
    Emitter em(image, routine);
    em.fused = facts.fused;
    em.labels = facts.labels;
    em.region = region;
    em.trace_entry = entry;
    Code c;
    std::vector<uint32_t> order;
    if (region) order.assign(region->begin(), region->end());
    else for (const auto& kv : routine.insns) order.push_back(kv.first);
    for (size_t k = 0; k < order.size(); k++) {
        const uint32_t following = k + 1 < order.size() ? order[k + 1] : 0xFFFFFFFF;
        c.parts.emplace_back(order[k], em.instruction(routine.insns.at(order[k]), following));
    }
    c.labels = region ? em.trace_labels : em.used_labels;
    c.joins = em.side_exits;
    c.used = em.used;
    c.written = em.written;
    c.leaves = region ? em.trace_leaves : em.leaves;
    c.raises = em.raises;
    c.sets_sr = em.sets_sr;
    c.compares = em.compares;
    c.unsafe = em.trace_unsafe;
    return c;
}

// A block entered at an entry point often leaves the routine within a few
// instructions (a bytecode handler back to its computed jump, a loop body
// back to its call), while the routine around it holds, keeps in locals
// and writes back every register of a much larger piece of code. A trace
// is a second copy of the code near one entry point (trace_region) that
// loads only the registers it names and writes back only those it
// assigns; where one of its paths runs on beyond it, the path loads the
// routine's other registers, which the trace has left untouched in the
// machine, and goes on in the body.
struct Trace {
    uint32_t entry;
    size_t length;                // instructions
    std::string text;
    std::set<uint32_t> joins;     // where its paths go on in the body
    uint32_t used;
    bool compares;
};

// The trace of `entry` over `region`, when it is worth one: some path of
// it leaves the routine, none raises or writes SR, and it names or
// assigns fewer registers than the body.
bool make_trace(const GuestImage& image, const Routine& routine, const RoutineFacts& facts, const Code& body,
                uint32_t entry, const std::set<uint32_t>& region, Trace* out) {
    const Code c = write_code(image, routine, facts, &region, entry);
    if (c.unsafe || !c.leaves || (c.used == body.used && c.written == body.written)) return false;
    const uint32_t e = entry;
    std::string t = fmt("T_%06X:\n", e) + register_loads(c.used);
    std::set<uint32_t> labels = c.labels;
    if (*region.begin() != e) {
        t += fmt("    goto T%06X_%06X;\n", e, e);
        labels.insert(e);
    }
    for (const auto& [a, code] : c.parts) {
        t += listing(image, a);
        if (labels.count(a)) t += fmt("T%06X_%06X:\n", e, a);
        t += code;
    }
    for (uint32_t s : c.joins)
        t += fmt("S%06X_%06X:\n", e, s) + register_loads(body.used & ~c.used) + fmt("    goto L_%06X;\n", s);
    t += fmt("leave_T%06X:\n", e) + register_stores(c.written) + "    return;\n";
    *out = Trace{e, region.size(), std::move(t), c.joins, c.used, c.compares};
    return true;
}

// Traces are bounded per routine. One whose entry points are few for its
// size (at most one in eight instructions) keeps all of them: at most six
// copies of each instruction, in practice far fewer. So does one whose
// traces and body (when something still enters it) hold at most half as
// many instructions again as the routine. Otherwise only the shortest, up
// to half the routine's instructions: a routine with an entry point every
// few instructions would carry dozens of copies of the same stretches, and
// the compiler's time grows with them. `made` is shortest first.
std::vector<const Trace*> keep_traces(const Routine& routine, const std::vector<Trace>& made, bool body_entered) {
    const size_t size = routine.insns.size();
    size_t all = 0;
    bool runs_on = body_entered;
    for (const Trace& t : made) {
        all += t.length;
        runs_on |= !t.joins.empty();
    }
    const bool take_all = routine.entries.size() * 8 <= size || all + (runs_on ? size : 0) <= size + size / 2;
    size_t budget = size / 2;
    std::vector<const Trace*> kept;
    for (const Trace& t : made) {
        if (!take_all && t.length > budget) continue;
        budget -= std::min(budget, t.length);
        kept.push_back(&t);
    }
    return kept;
}

// The function: declarations, the entry switch (traced entry points first,
// to their traces, then the body's after its registers are loaded), the
// body, the traces and the write-back at every exit and before the two
// calls that read and change the machine's state.
std::string routine_source(const GuestImage& image, const Routine& routine, const Code& body, bool with_body,
                           const std::vector<const Trace*>& traces, const std::vector<uint32_t>& untraced) {
    uint32_t used = body.used;
    bool compares = with_body && body.compares;
    std::vector<uint32_t> traced;
    if (!with_body) used = 0;
    for (const Trace* t : traces) {
        traced.push_back(t->entry);
        if (!with_body) used |= t->used;
        compares |= t->compares;
    }
    std::sort(traced.begin(), traced.end());
    const bool leaves = with_body && body.leaves, raises = with_body && body.raises, sets_sr = with_body && body.sets_sr;
    std::string out = "void " + routine_name(routine.root) + "() {\n";
    if (traced.empty()) {
        for (int k = 0; k < 16; k++)
            if (used & (1u << k)) out += "    uint32_t " + reg_name(k) + " = " + reg_slot(k) + ";\n";
    } else {
        std::string names;
        for (int k = 0; k < 16; k++)
            if (used & (1u << k)) names += (names.empty() ? "" : ", ") + reg_name(k);
        if (!names.empty()) out += "    uint32_t " + names + ";   // loaded by the entry's path\n";
    }
    out += "    GuestFlags f = flags_load();\n";
    out += "    BlockClock clk = clock_load();\n";
    if (raises) out += "    uint32_t vector = 0, pushed = 0;\n";
    if (sets_sr) out += "    uint32_t new_sr = 0;\n";
    if (compares) out += "    uint32_t cs = 0, cd = 0;   // the operands of a comparison a Bcc tests\n";
    out += "    const uint32_t entry = cpu.pc;\n";
    if (!traced.empty()) {
        entry_switch(out, traced, "T_%06X");
        if (!untraced.empty()) out += register_loads(used);
    }
    if (!untraced.empty()) entry_switch(out, untraced);
    out += "    fatal_bad_entry(entry);\n    return;\n";
    if (with_body) {
        for (const auto& [a, text] : body.parts) {
            out += listing(image, a);
            if (body.labels.count(a)) out += fmt("L_%06X:\n", a);
            out += text;
        }
    }
    std::map<uint32_t, const Trace*> by_entry;
    for (const Trace* t : traces) by_entry[t->entry] = t;
    if (!by_entry.empty()) out += "    // The entries' traces.\n";
    for (const auto& [e, t] : by_entry) out += t->text;
    const std::string write_back = register_stores(body.written);
    if (leaves) out += "leave:\n" + write_back + "    return;\n";
    if (raises) out += "raise:\n" + write_back + "    cpu_raise_exception(vector, pushed);\n    return;\n";
    if (sets_sr) out += "set_sr:\n" + write_back + "    cpu_set_sr(static_cast<uint16_t>(new_sr));\n    return;\n";
    out += "}\n";
    return out;
}

std::string routine_text(const GuestImage& image, const Routine& routine, bool with_traces) {
    RoutineFacts facts{fusable_branches(routine), join_points(routine)};
    Code body = write_code(image, routine, facts);
    std::vector<uint32_t> untraced;
    std::vector<std::pair<size_t, uint32_t>> candidates;   // (trace length, entry point)
    std::map<uint32_t, std::set<uint32_t>> regions;
    for (uint32_t e : routine.entries) {
        std::set<uint32_t> region = with_traces ? trace_region(routine, e) : std::set<uint32_t>{};
        if (region.empty()) {
            untraced.push_back(e);
            continue;
        }
        candidates.emplace_back(region.size(), e);
        regions[e] = std::move(region);
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<Trace> made;
    for (const auto& [length, e] : candidates) {
        Trace t;
        if (make_trace(image, routine, facts, body, e, regions[e], &t)) made.push_back(std::move(t));
        else untraced.push_back(e);
    }
    const std::vector<const Trace*> kept = keep_traces(routine, made, !untraced.empty());
    std::set<uint32_t> continued;   // where the kept traces' paths go on in the body
    for (const Trace& t : made) {
        if (std::find(kept.begin(), kept.end(), &t) == kept.end()) untraced.push_back(t.entry);
    }
    for (const Trace* t : kept) continued.insert(t->joins.begin(), t->joins.end());
    std::sort(untraced.begin(), untraced.end());
    // The body's clock is exact where a trace's path goes on in it: those
    // places become labels, and the body is written again if one was not.
    bool relabel = false;
    for (uint32_t a : continued) relabel |= facts.labels.insert(a).second;
    if (relabel) body = write_code(image, routine, facts);
    body.labels.insert(continued.begin(), continued.end());
    body.labels.insert(untraced.begin(), untraced.end());
    // Where every entry point has a trace and none runs on beyond it, the
    // body is never entered and is not written.
    const bool with_body = !untraced.empty() || !continued.empty();
    return routine_source(image, routine, body, with_body, kept, untraced);
}

}  // namespace

std::string emit_routine(const GuestImage& image, const Routine& routine) {
    std::string text = routine_text(image, routine, true);
    if (text.size() > kMaxRoutineBytes) text = routine_text(image, routine, false);
    return text;
}

