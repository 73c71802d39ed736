#include "tools/recompiler/misses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tools/recompiler/files.h"

namespace {

// A miss file holds one address per line; the runtime's list and the three
// code regions keep a real one far below this.
constexpr uint64_t kMaxMissFileBytes = 64u << 20;

MissVerdict region_verdict(uint32_t a) {
    if (a & 1) return kMissOdd;
    if (a >= 0x220000 && a < 0x300000) return kMissWindowHigh;
    if (a >= 0xC20000 && a < 0xD00000) return kMissSysromMirror;
    if (code_region(a) == kRegionNone) return kMissOutside;
    return kMissEntry;
}

// The code translated routines reach from their entry points: every
// instruction a routine would hold, without the routines' bounds (where a
// bound cuts a path, its exit is an entry point and the path goes on in
// another routine), and the addresses they fall into.
struct Reach {
    std::vector<bool> seen = std::vector<bool>(1u << 24);
    std::map<uint32_t, Insn> insns;
    std::set<uint32_t> fallen_into;
    // What computed jumps may lead to: the cases of a table whose bound is
    // not seen, the straight code from the address an index is added to.
    std::set<uint32_t> computed_targets;
};

// The cases of a computed jump through a table, judged from the reached
// instructions just before it, where the load and the bound lie; without
// a bound, what the table may hold.
constexpr size_t kUnboundedCases = 256;

std::vector<uint32_t> reached_table_targets(const GuestImage& image, const Reach& reach, const Insn& jump,
                                            size_t unbounded) {
    Routine near;
    for (auto it = reach.insns.lower_bound(jump.address > 64 ? jump.address - 64 : 0);
         it != reach.insns.end() && it->first <= jump.address; ++it)
        near.insns.insert(*it);
    return jump_table_targets(image, near, jump, unbounded);
}

// A computed jump into straight code (an unrolled loop entered at an
// offset computed at run time) may reach any of its instructions, up to
// the first that does not run on.
constexpr size_t kLongestUnrolled = 1024;

void add_straight_code(const GuestImage& image, Reach& reach, uint32_t from) {
    uint32_t a = from;
    for (size_t n = 0; n < kLongestUnrolled && (a & 1) == 0 && code_region(a) == code_region(from); n++) {
        reach.computed_targets.insert(a);
        Insn in;
        if (!insn_decode(image, a, &in) || !falls_through(in)) break;
        a = insn_next(in);
    }
}

// The address a computed jump adds its index to, where it is known: the PC
// of (d8,PC,Xn), or an address register loaded by LEA of a constant just
// before ((An), (d16,An), (d8,An,Xn)).
bool computed_base(const Reach& reach, const Insn& jump, uint32_t* base) {
    const EaOperand& e = jump.src;
    if (e.mode == M68K_EA_PCINDEX) {
        *base = e.value;
        return true;
    }
    if (e.mode != M68K_EA_IND && e.mode != M68K_EA_DISP && e.mode != M68K_EA_INDEX) return false;
    bool found = false;
    for (auto it = reach.insns.lower_bound(jump.address > 32 ? jump.address - 32 : 0);
         it != reach.insns.end() && it->first < jump.address; ++it) {
        const Insn& l = it->second;
        if (l.info.kind == M68K_K_LEA && static_cast<int>((l.opcode >> 9) & 7) == e.reg &&
            (l.src.mode == M68K_EA_PCDISP || l.src.mode == M68K_EA_ABSW || l.src.mode == M68K_EA_ABSL)) {
            *base = l.src.value + (e.mode == M68K_EA_IND ? 0 : e.value);
            found = true;
        }
    }
    return found;
}

void reach_from(const GuestImage& image, Reach& reach, uint32_t entry) {
    std::vector<uint32_t> work{entry};
    auto entry_at = [&](uint32_t a) {
        if (entry_candidate(image, a)) work.push_back(a);
    };
    while (!work.empty()) {
        const uint32_t a = work.back();
        work.pop_back();
        if (reach.seen[a & 0xFFFFFF] || looks_like_data(image, a)) continue;
        reach.seen[a & 0xFFFFFF] = true;
        Insn in;
        insn_decode(image, a, &in);
        reach.insns[a] = in;
        const uint32_t next = insn_next(in);
        auto within = [&](uint32_t t) {
            if ((t & 1) == 0 && code_region(t) == code_region(a)) work.push_back(t);
            else entry_at(t);
        };
        if (falls_through(in) && !returns_after(in)) reach.fallen_into.insert(next);
        uint32_t constant;
        if (taken_constant(in, &constant)) entry_at(constant);
        switch (in.flow) {
        case kFlowNext: within(next); break;
        case kFlowCondBranch:
            within(in.target);
            within(next);
            break;
        case kFlowBranch: within(in.target); break;
        case kFlowCall:
        case kFlowSrWrite:
            entry_at(next);
            if (in.has_target) entry_at(in.target);
            break;
        case kFlowJump:
            if (in.has_target) entry_at(in.target);
            for (uint32_t t : reached_table_targets(image, reach, in, 0)) entry_at(t);
            if (!in.has_target) {
                const std::vector<uint32_t> cases = reached_table_targets(image, reach, in, kUnboundedCases);
                uint32_t base;
                reach.computed_targets.insert(cases.begin(), cases.end());
                if (cases.empty() && computed_base(reach, in, &base)) add_straight_code(image, reach, base);
            }
            break;
        default: break;
        }
    }
}

}  // namespace

int read_misses(const char* path, std::vector<uint32_t>* out) {
    std::string text;
    if (read_small_file(path, kMaxMissFileBytes, &text) != 0) return -1;
    size_t pos = 0;
    for (int n = 1; pos < text.size(); ++n) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos) continue;
        char* stop = nullptr;
        unsigned long v = std::strtoul(line.c_str() + b, &stop, 16);
        if (stop == line.c_str() + b || v > 0xFFFFFF) {
            std::fprintf(stderr, "warning: %s:%d: not an address, ignored\n", path, n);
            continue;
        }
        out->push_back(static_cast<uint32_t>(v));
    }
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    return 0;
}

MissSelection choose_misses(const GuestImage& image, const std::vector<uint32_t>& roots,
                            const std::vector<uint32_t>& misses) {
    MissSelection s;
    Reach reach;
    for (uint32_t r : roots)
        if (entry_candidate(image, r)) reach_from(image, reach, r);
    // In ascending order, so that the start of a stretch of code comes
    // before the addresses inside it that its own flow reaches.
    for (uint32_t a : misses) {
        MissVerdict v = region_verdict(a);
        if (v == kMissEntry && !entry_candidate(image, a)) v = kMissUntranslated;
        // A case of a switch may follow the case before it, which falls
        // into it, and a computed jump may enter straight code anywhere:
        // there the run's jump is what the address records.
        if (v == kMissEntry && reach.fallen_into.count(a) && !reach.computed_targets.count(a)) {
            s.fall_through.push_back(a);
            continue;
        }
        s.counts[v]++;
        if (v != kMissEntry) continue;
        s.entries.push_back(a);
        reach_from(image, reach, a);
    }
    return s;
}

Plan analyse_with_misses(const GuestImage& image, const std::vector<uint32_t>& roots, MissSelection* s,
                         const AnalyseOptions& options) {
    for (;;) {
        Plan plan = analyse(image, roots, s->entries, options);
        const std::set<uint32_t> falls = fall_through_successors(plan);
        std::vector<uint32_t> kept, taken;
        for (uint32_t a : s->fall_through) (falls.count(a) || plan.owner.count(a) ? kept : taken).push_back(a);
        if (taken.empty()) {
            // Left out, but an entry point all the same (a call's return
            // address, a loop head): it counts as one.
            for (uint32_t a : kept) s->counts[plan.owner.count(a) ? kMissEntry : kMissFallThrough]++;
            return plan;
        }
        s->counts[kMissEntry] += taken.size();
        s->entries.insert(s->entries.end(), taken.begin(), taken.end());
        std::sort(s->entries.begin(), s->entries.end());
        s->fall_through = kept;
    }
}

std::string miss_summary(const char* path, const MissSelection& s) {
    static const char* const kWhy[kMissVerdicts] = {
        "entry points",
        "reached only by falling through in translated code",
        "odd",
        "outside the program ROM, the bank window's first 128 KB and the system ROM",
        "in the bank window above 0x21FFFF (its code depends on the bank shown)",
        "in the system ROM's mirrors",
        "at instructions routines do not translate",
    };
    size_t total = 0;
    for (size_t c : s.counts) total += c;
    char buf[256];
    std::snprintf(buf, sizeof buf, "[recomp] %s: %zu addresses, %zu entry points", path, total, s.counts[kMissEntry]);
    std::string out = buf;
    for (int v = kMissFallThrough; v < kMissVerdicts; v++) {
        if (s.counts[v] == 0) continue;
        std::snprintf(buf, sizeof buf, "; %zu %s", s.counts[v], kWhy[v]);
        out += buf;
    }
    return out + "\n";
}
