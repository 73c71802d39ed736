#include "tools/recompiler/analyse.h"

#include <algorithm>
#include <deque>

namespace {

bool in_same_region(const Routine& r, uint32_t a) { return (a & 1) == 0 && code_region(a) == r.region; }

// Addresses a routine needs as resume entries (it stores them in pc and
// expects to come back natively) and addresses it merely exits to.
struct Needs {
    std::vector<uint32_t> resume;
    std::vector<uint32_t> exits;
    std::vector<uint32_t> constants;   // addresses taken as constants
};

}  // namespace

size_t insn_size(const Insn& in) {
    // MOVEM writes one access per register it moves.
    if (in.info.kind == M68K_K_MOVEM_RM || in.info.kind == M68K_K_MOVEM_MR)
        return 1 + static_cast<size_t>(__builtin_popcount(in.ext & 0xFFFF)) / 2;
    return 1;
}

bool entry_candidate(const GuestImage& image, uint32_t address) {
    if (address & 1) return false;
    if (code_region(address) == kRegionNone) return false;
    Insn in;
    if (!insn_decode(image, address, &in)) return false;
    return in.flow != kFlowUntranslated;
}

std::vector<uint32_t> initial_roots(const GuestImage& image) {
    std::vector<uint32_t> roots;
    // The reset pc and every vector the 68000 can take, of the system ROM's
    // table (mapped at address 0 after reset) and of the program's: bus and
    // address error to line F (2-11), spurious and the seven autovectors
    // (24-31), the sixteen traps (32-47). Motorola reserves the others, so
    // a cartridge may keep anything there.
    for (uint32_t v = 1; v < 48; v++) {
        if (v >= 12 && v <= 23) continue;
        roots.push_back(image_sysrom_long(image, v * 4));
        roots.push_back(image_prom_long(image, v * 4));
    }
    // The cartridge header holds code only in its jump entries (USER,
    // PLAYER_START, DEMO_END, COIN_SOUND), six bytes each from 0x122; the
    // rest of it (name, NGH number, sizes, pointers to data) is never code.
    // A slot counts when it holds an instruction that leaves it (the JMP the
    // system ROM expects, or a branch or return in its place), not bytes
    // that would run on into the next slot.
    for (uint32_t a = kCartJumpEntries; a < kCartJumpEntries + 4 * 6; a += 6) {
        Insn in;
        if (!insn_decode(image, a, &in)) continue;
        if (in.flow == kFlowJump || in.flow == kFlowBranch || in.flow == kFlowReturn) roots.push_back(a);
    }
    return roots;
}

bool taken_constant(const Insn& in, uint32_t* address) {
    const int k = in.info.kind;
    const int m = in.src.mode;
    if (((k == M68K_K_LEA || k == M68K_K_PEA) && (m == M68K_EA_ABSW || m == M68K_EA_ABSL || m == M68K_EA_PCDISP)) ||
        ((k == M68K_K_MOVE || k == M68K_K_MOVEA) && in.info.size == 4 && m == M68K_EA_IMM)) {
        *address = in.src.value;
        return true;
    }
    return false;
}

bool looks_like_data(const GuestImage& image, uint32_t address) {
    uint16_t w[4];
    for (uint32_t k = 0; k < 4; k++)
        if (!image_read16(image, address + 2 * k, &w[k])) return false;
    if (w[0] == 0 && w[1] == 0) return true;
    auto text = [](unsigned c) { return (c >= 0x20 && c <= 0x7E) || c == '\n' || c == '\r' || c == '\t'; };
    for (uint16_t x : w)
        if (!text(x >> 8) || !text(x & 0xFF)) return false;
    return true;
}

bool falls_through(const Insn& in) { return in.flow == kFlowNext || in.flow == kFlowCondBranch; }

bool returns_after(const Insn& in) {
    const int k = in.info.kind;
    return k == M68K_K_DIVU || k == M68K_K_DIVS || k == M68K_K_CHK;
}

std::set<uint32_t> fall_through_successors(const Plan& plan) {
    std::set<uint32_t> out;
    for (const Routine& r : plan.routines)
        for (const auto& [a, in] : r.insns)
            if (falls_through(in) && !returns_after(in)) out.insert(insn_next(in));
    return out;
}

bool is_loop_check(const Routine& routine, const Insn& insn, uint32_t target) {
    return target <= insn.address && routine.insns.count(target) != 0;
}

std::vector<uint32_t> jump_table_targets(const GuestImage& image, const Routine& routine, const Insn& jump,
                                         size_t unbounded) {
    // The shape gcc gives a switch on the 68000:
    //     cmpi.w  #n,Dk ; bhi default ; ... ; add.l Dk,Dk
    //     move.w  (d8,pc,Dk.l),Dm
    //     jmp     (d8,pc,Dm.w)
    // with the word offsets counted from the table's own address; the
    // bound may also be in a register (moveq #n,Dx ; cmp.l Dk,Dx ; bcs
    // default) or a mask (andi #2^k-1,Dk) on the index, and the offset may
    // be loaded into an address register (movea.w, jmp (d8,pc,Am.w)).
    std::vector<uint32_t> out;
    if (jump.src.mode != M68K_EA_PCINDEX) return out;
    const uint32_t table = jump.src.value;
    // The move that loaded the offset: the held instruction ending at the jump.
    const Insn* load = nullptr;
    for (auto it = routine.insns.begin(); it != routine.insns.end(); ++it) {
        const Insn& m = it->second;
        const bool to_dn = m.info.kind == M68K_K_MOVE && m.dst.mode == M68K_EA_DN && m.dst.reg == jump.src.index;
        const bool to_an = m.info.kind == M68K_K_MOVEA && static_cast<int>((m.opcode >> 9) & 7) + 8 == jump.src.index;
        if (insn_next(m) == jump.address && m.info.size == 2 && m.src.mode == M68K_EA_PCINDEX && (to_dn || to_an))
            load = &m;
    }
    if (!load || load->src.value != table) return out;
    auto branch_after = [&](const Insn& c, uint32_t cc) {
        auto b = routine.insns.find(insn_next(c));
        return b != routine.insns.end() && b->second.info.kind == M68K_K_BCC && ((b->second.opcode >> 8) & 15) == cc;
    };
    // A bound among the few instructions before: cmpi #n,Dk followed by
    // bhi, or cmp.l Dk,Dx followed by bcs where Dx was loaded by moveq #n
    // just before.
    uint32_t count = 0;
    for (auto it = routine.insns.begin(); it != routine.insns.end(); ++it) {
        const Insn& c = it->second;
        if (c.address >= load->address || c.address + 24 < load->address) continue;
        if (c.info.kind == M68K_K_CMPI && c.src.mode == M68K_EA_DN && branch_after(c, 2)) count = c.ext + 1;
        if (c.info.kind != M68K_K_CMP || c.src.mode != M68K_EA_DN || c.src.reg != load->src.index || !branch_after(c, 5))
            continue;
        const uint32_t x = (c.opcode >> 9) & 7;
        for (auto m = routine.insns.begin(); m != routine.insns.end(); ++m)
            if (insn_next(m->second) == c.address && m->second.info.kind == M68K_K_MOVEQ &&
                ((m->second.opcode >> 9) & 7) == x && (m->second.opcode & 0x80) == 0)
                count = (m->second.opcode & 0x7F) + 1;
    }
    // Or an index masked to a power of two: andi #2^k-1,Dk.
    for (auto it = routine.insns.begin(); count == 0 && it != routine.insns.end(); ++it) {
        const Insn& c = it->second;
        if (c.address >= load->address || c.address + 24 < load->address) continue;
        if (c.info.kind == M68K_K_ANDI && c.src.mode == M68K_EA_DN && c.ext < 1024 && (c.ext & (c.ext + 1)) == 0)
            count = c.ext + 1;
    }
    if (count > 1024) return out;
    const bool bounded = count != 0;
    if (!bounded) count = static_cast<uint32_t>(unbounded);
    for (uint32_t k = 0; k < count; k++) {
        uint16_t w;
        if (!image_read16(image, table + 2 * k, &w)) break;
        const uint32_t t = table + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
        if (!bounded && ((t & 1) || code_region(t) != code_region(jump.address))) break;
        out.push_back(t);
    }
    return out;
}

namespace {

// Cuts one routine from `root`: every instruction reachable by fall-through
// and branches within the region, nearest first, up to the size limit.
// Code found only through a constant stops where the bytes cannot be code:
// the path leaves there, to the interpreter.
Routine cut(const GuestImage& image, uint32_t root, bool from_constant, const AnalyseOptions& options) {
    Routine r;
    r.root = root;
    r.region = code_region(root);
    std::deque<uint32_t> work{root};
    auto want = [&](uint32_t a) {
        if (in_same_region(r, a) && !r.insns.count(a)) work.push_back(a);
    };
    size_t size = 0;
    while (!work.empty() && size < options.max_size) {
        uint32_t a = work.front();
        work.pop_front();
        if (r.insns.count(a) || (from_constant && looks_like_data(image, a))) continue;
        Insn in;
        insn_decode(image, a, &in);
        r.insns[a] = in;
        size += insn_size(in);
        switch (in.flow) {
        case kFlowNext:
        case kFlowCall:
        case kFlowSrWrite: want(insn_next(in)); break;
        case kFlowCondBranch:
            want(in.target);
            want(insn_next(in));
            break;
        case kFlowBranch: want(in.target); break;
        default: break;
        }
    }
    r.entries.insert(root);
    return r;
}

Needs needs_of(const GuestImage& image, const Routine& r) {
    Needs n;
    auto held = [&](uint32_t a) { return r.insns.count(a) != 0; };
    for (const auto& [a, in] : r.insns) {
        const uint32_t next = insn_next(in);
        uint32_t constant;
        if (taken_constant(in, &constant)) n.constants.push_back(constant);
        switch (in.flow) {
        case kFlowNext:
            if (!held(next)) n.exits.push_back(next);
            break;
        case kFlowCall:
            n.resume.push_back(next);
            if (in.has_target) n.exits.push_back(in.target);
            break;
        case kFlowSrWrite: n.resume.push_back(next); break;
        case kFlowJump:
            if (in.has_target) n.exits.push_back(in.target);
            for (uint32_t t : jump_table_targets(image, r, in)) n.exits.push_back(t);
            break;
        case kFlowBranch:
        case kFlowCondBranch:
            if (!held(in.target)) n.exits.push_back(in.target);
            else if (is_loop_check(r, in, in.target)) n.resume.push_back(in.target);
            if (in.flow == kFlowCondBranch && !held(next)) n.exits.push_back(next);
            break;
        default: break;
        }
    }
    return n;
}

// Keeps only the instructions a block can reach from the routine's entry
// points without leaving it. Cutting holds the code after every call and
// status-register write, but that code runs only when its address became
// one of this routine's entry points; where another routine took the
// address first, it is dead here and the compiler would only throw it
// away again. Dropping it changes no path: every successor of a reachable
// instruction that the routine holds is reachable too.
void keep_reachable(Routine& r) {
    std::set<uint32_t> live;
    std::vector<uint32_t> work(r.entries.begin(), r.entries.end());
    while (!work.empty()) {
        const uint32_t a = work.back();
        work.pop_back();
        auto it = r.insns.find(a);
        if (it == r.insns.end() || !live.insert(a).second) continue;
        const Insn& in = it->second;
        if (in.flow == kFlowNext || in.flow == kFlowCondBranch) work.push_back(insn_next(in));
        if (in.flow == kFlowBranch || in.flow == kFlowCondBranch) work.push_back(in.target);
    }
    for (auto it = r.insns.begin(); it != r.insns.end();) it = live.count(it->first) ? std::next(it) : r.insns.erase(it);
}

}  // namespace

Plan analyse(const GuestImage& image, const std::vector<uint32_t>& roots, const std::vector<uint32_t>& late,
             const AnalyseOptions& options) {
    Plan plan;
    // Each address with whether it was found only through a constant.
    std::deque<std::pair<uint32_t, bool>> queue;
    for (uint32_t a : roots) queue.emplace_back(a, false);
    bool late_taken = false;
    std::map<uint32_t, std::vector<size_t>> holders;   // instruction address -> routines holding it
    std::map<uint32_t, bool> candidate;
    auto is_candidate = [&](uint32_t a) {
        auto it = candidate.find(a);
        if (it != candidate.end()) return it->second;
        return candidate[a] = entry_candidate(image, a);
    };
    auto claim = [&](uint32_t a, size_t idx) {
        plan.owner[a] = idx;
        plan.routines[idx].entries.insert(a);
    };
    auto has_room = [&](size_t idx) { return plan.routines[idx].entries.size() < options.max_entries; };
    for (;;) {
        if (queue.empty()) {
            if (late_taken || late.empty()) break;
            late_taken = true;
            for (uint32_t a : late) queue.emplace_back(a, false);
        }
        const auto [a, from_constant] = queue.front();
        queue.pop_front();
        if (plan.owner.count(a) || !is_candidate(a)) continue;
        auto h = holders.find(a);
        if (h != holders.end()) {
            for (size_t idx : h->second)
                if (plan.routines[idx].region == code_region(a) && has_room(idx)) {
                    claim(a, idx);
                    break;
                }
            if (plan.owner.count(a)) continue;
        }
        if (from_constant && looks_like_data(image, a)) continue;
        size_t idx = plan.routines.size();
        plan.routines.push_back(cut(image, a, from_constant, options));
        plan.owner[a] = idx;
        const Routine& r = plan.routines[idx];
        for (const auto& kv : r.insns) holders[kv.first].push_back(idx);
        // What code found only through a constant leads to is found so too.
        Needs n = needs_of(image, r);
        for (uint32_t x : n.resume) {
            if (plan.owner.count(x) || !is_candidate(x)) continue;
            if (plan.routines[idx].insns.count(x) && has_room(idx)) claim(x, idx);
            else queue.emplace_back(x, from_constant);
        }
        for (uint32_t x : n.exits) queue.emplace_back(x, from_constant);
        for (uint32_t x : n.constants) queue.emplace_back(x, true);
    }
    for (Routine& r : plan.routines) keep_reachable(r);
    return plan;
}
