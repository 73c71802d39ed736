/*
 * Audits a finished plan in two passes and collects a message per violation instead of stopping at
 * the first. The pass over the owner rows checks each address and gathers the rows of each
 * routine. The pass over the routines needs those sets complete, since it compares them with the
 * entry switches, then checks sizes and constant exits.
 */
#include "tools/recompiler/check.h"

#include <cstdio>
#include <set>

namespace {

std::string at(const char* what, uint32_t a) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s $%06X", what, a);
    return buf;
}

}  // namespace

std::vector<std::string> check_plan(const GuestImage& image, const Plan& plan, const AnalyseOptions& options) {
    std::vector<std::string> errors;
    std::vector<std::set<uint32_t>> rows_of(plan.routines.size());
    bool first = true;
    uint32_t prev = 0;
    std::set<uint32_t> roots;
    for (const auto& [pc, idx] : plan.owner) {
        // The flag exempts the first row, which at address 0 would otherwise fail against the
        // initial prev of 0.
        if (!first && pc <= prev) errors.push_back(at("rows out of order or repeated at", pc));
        first = false;
        prev = pc;
        // Skipping the rest keeps a bad index from reaching plan.routines and rows_of, which have
        // the same length.
        if (idx >= plan.routines.size()) {
            errors.push_back(at("row names no routine:", pc));
            continue;
        }
        const Routine& r = plan.routines[idx];
        rows_of[idx].insert(pc);
        if (pc & 1) errors.push_back(at("odd entry point", pc));
        if (code_region(pc) == kRegionNone) errors.push_back(at("entry point outside the code regions:", pc));
        if (code_region(pc) != r.region) errors.push_back(at("entry point in another region than its routine:", pc));
        if (!r.entries.count(pc)) errors.push_back(at("row not in its routine's entry switch:", pc));
        auto in = r.insns.find(pc);
        if (in == r.insns.end()) errors.push_back(at("routine does not hold its entry point", pc));
        else if (in->second.flow == kFlowUntranslated) errors.push_back(at("entry point at an untranslated instruction", pc));
    }
    for (size_t k = 0; k < plan.routines.size(); k++) {
        const Routine& r = plan.routines[k];
        if (!roots.insert(r.root).second) errors.push_back(at("two routines with the root", r.root));
        if (rows_of[k].empty()) errors.push_back(at("routine without a row:", r.root));
        // Also catches the reverse of the per-row test: a switch entry that has no row.
        if (rows_of[k] != r.entries) errors.push_back(at("entry switch and rows differ for routine", r.root));
        if (r.entries.size() > options.max_entries) errors.push_back(at("too many entry points in routine", r.root));
        size_t size = 0;
        for (const auto& kv : r.insns) size += insn_size(kv.second);
        // The last instruction may cross the bound: with max_size 100 and kMaxInsnSize 10, 109
        // passes and 110 is reported.
        if (size >= options.max_size + kMaxInsnSize) errors.push_back(at("routine above its size bound:", r.root));
        // Constant exits that could resume natively must find a routine.
        for (const auto& [a, in] : r.insns) {
            std::vector<uint32_t> exits;
            const uint32_t next = insn_next(in);
            // Execution comes back to the next instruction through pc, so it needs a row even when
            // this routine holds it.
            if (in.flow == kFlowCall || in.flow == kFlowSrWrite) exits.push_back(next);
            // A deadline check can leave with pc at the branch target, although the routine holds
            // it.
            if (in.has_target && in.flow != kFlowCall && in.flow != kFlowJump && is_loop_check(r, in, in.target))
                exits.push_back(in.target);
            if (in.has_target && !r.insns.count(in.target)) exits.push_back(in.target);
            if ((in.flow == kFlowNext || in.flow == kFlowCondBranch) && !r.insns.count(next)) exits.push_back(next);
            for (uint32_t x : exits)
                if (!plan.owner.count(x) && entry_candidate(image, x) && !looks_like_data(image, x))
                    errors.push_back(at("constant exit without an entry point:", x));
        }
    }
    return errors;
}
