// Routines into units, and the entry table: the files a translation is.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/recompiler/emit.h"
#include "tools/recompiler/files.h"
namespace {

std::string hex6(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

// Where unit k - 1 ends and unit k begins, as an index into the routines
// (in root order) of sizes `sizes`: near k / units of the total size, at
// the routine within an eighth of a unit around that point whose root
// hashes lowest. A routine that grows or shrinks then moves the boundary
// only when it crosses that routine, not every boundary after it, so that
// the units it does not touch keep their text.
size_t unit_boundary(const std::vector<size_t>& starts, const std::vector<uint32_t>& roots, size_t total, int units,
                     int k, size_t from) {
    const size_t target = total / static_cast<size_t>(units) * static_cast<size_t>(k);
    const size_t window = total / static_cast<size_t>(units) / 8;
    size_t best = SIZE_MAX, nearest = from;
    uint32_t best_hash = 0;
    for (size_t i = from; i < starts.size(); i++) {
        const size_t at = starts[i];
        if (at + window < target) {
            nearest = i + 1 < starts.size() ? i + 1 : i;
            continue;
        }
        if (at > target + window) break;
        const uint32_t h = roots[i] * 0x9E3779B1u;
        if (best == SIZE_MAX || h < best_hash) {
            best = i;
            best_hash = h;
        }
    }
    if (best != SIZE_MAX) return best;
    // No routine starts near the target (a large one spans it): the start
    // nearest to it.
    size_t pick = nearest;
    for (size_t i = from; i < starts.size(); i++) {
        const size_t d = starts[i] > target ? starts[i] - target : target - starts[i];
        const size_t dp = starts[pick] > target ? starts[pick] - target : target - starts[pick];
        if (d < dp) pick = i;
        if (starts[i] > target) break;
    }
    return std::max(pick, from);
}

}  // namespace

std::vector<std::string> emit_units(const GuestImage& image, const Plan& plan, int units, const std::string& title,
                                    const std::string& ns, std::vector<std::string>* errors) {
    if (units < 1) units = 1;
    std::vector<const Routine*> order;
    for (const Routine& r : plan.routines) order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const Routine* x, const Routine* y) { return x->root < y->root; });
    std::vector<std::string> texts;
    std::vector<size_t> starts;
    std::vector<uint32_t> roots;
    size_t total = 0;
    for (const Routine* r : order) {
        texts.push_back("\n" + emit_routine(image, *r));
        if (texts.back().size() > kMaxRoutineBytes + 1 && errors)
            errors->push_back("routine " + routine_name(r->root) + " is " + std::to_string(texts.back().size() - 1) +
                              " bytes of C++, more than " + std::to_string(kMaxRoutineBytes));
        starts.push_back(total);
        roots.push_back(r->root);
        total += texts.back().size();
    }
    std::vector<std::string> out(static_cast<size_t>(units));
    for (auto& u : out)
        u = kUnitMark + quoted_text(title) + ", written by recomp; do not edit.\n"
            "#include \"generated/m68k_helpers.h\"\n";
    if (!ns.empty())
        for (auto& u : out) u += "\nnamespace " + ns + " {\n";
    std::vector<size_t> ends;
    size_t begin = 0;
    for (int k = 1; k < units; k++) ends.push_back(begin = unit_boundary(starts, roots, total, units, k, begin));
    ends.push_back(texts.size());
    begin = 0;
    for (size_t k = 0; k < ends.size(); k++) {
        for (size_t i = begin; i < ends[k]; i++) out[k] += texts[i];
        begin = ends[k];
    }
    if (!ns.empty())
        for (auto& u : out) u += "\n}  // namespace " + ns + "\n";
    return out;
}

std::string emit_entry_table(const Plan& plan, const EntrySource& source, const std::string& title,
                             const std::string& ns) {
    std::string out = "// Entry table of " + quoted_text(title) + ", written by recomp; do not edit.\n";
    out += "#include <cstdint>\n\n#include \"runtime/types.h\"\n\n";
    std::vector<uint32_t> roots;
    for (const Routine& r : plan.routines) roots.push_back(r.root);
    std::sort(roots.begin(), roots.end());
    if (!ns.empty()) out += "namespace " + ns + " {\n\n";
    for (uint32_t root : roots) out += "void " + routine_name(root) + "();\n";
    out += "\nnamespace {\nconst EntryPoint kRows[] = {\n";
    for (const auto& [pc, idx] : plan.owner)
        out += "    {0x" + hex6(pc) + "u, " + routine_name(plan.routines[idx].root) + "},\n";
    if (plan.owner.empty()) out += "    {0, nullptr},\n";
    out += "};\n}  // namespace\n\n";
    out += "extern const EntryPoint* const entry_table;\nextern const uint64_t entry_count;\n";
    out += "const EntryPoint* const entry_table = kRows;\n";
    out += "const uint64_t entry_count = " + std::to_string(plan.owner.size()) + ";\n";
    out += "\n// CRC-32 of the program ROM region and of the system ROM translated.\n";
    out += "extern const EntrySource entry_source;\n";
    char crcs[80];
    std::snprintf(crcs, sizeof crcs, "{0x%08Xu, 0x%08Xu}", source.prom_crc32, source.sysrom_crc32);
    out += std::string("const EntrySource entry_source = ") + crcs + ";\n";
    if (!ns.empty()) out += "\n}  // namespace " + ns + "\n";
    return out;
}
