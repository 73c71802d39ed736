// Interpreted against recompiled speed, side by side on this machine.
//
// 1. The shared 68000 workloads (bench68k), translated by recomp at build
//    time, run by the runtime's own dispatcher over a flat 16 MB behind the
//    page tables: once interpreter-only, once mixed (routines wherever the
//    translation reached). Figures: guest instructions per host second, and
//    a check that both modes leave the same checksum after the same
//    iteration. Then the same with half of the routines left out, for what
//    an instruction the dispatcher interprets costs against one in an
//    interpreter-only slice (its native part taken at the translated rate).
// 2. The demo's headless frame rate with --interp and in mixed mode (the
//    built program, scripted, muted), as a multiple of the board's
//    59.185606 frames per second; then the same with its sound written to
//    a WAV file, as a user who wants the sound runs it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "runtime/types.h"

#ifdef HAVE_WORKLOADS
namespace bench_mix {
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
}  // namespace bench_mix
namespace bench_branchy {
extern const EntryPoint* const entry_table;
extern const uint64_t entry_count;
}  // namespace bench_branchy
#endif

namespace {

using Clock = std::chrono::steady_clock;

#ifdef HAVE_WORKLOADS
std::vector<uint8_t> flat(1 << 24);

uint32_t peek32(uint32_t a) { return (flat[a] << 24) | (flat[a + 1] << 16) | (flat[a + 2] << 8) | flat[a + 3]; }

struct Workload {
    const char* name;
    uint64_t instructions_per_iteration;
    const EntryPoint* table;
    uint64_t rows;
};

bool load(const Workload& w) {
    std::ifstream in(std::string(BENCH_DIR) + "/" + w.name + ".bin", std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fill(flat.begin(), flat.end(), 0);
    std::copy(image.begin(), image.end(), flat.begin());
    for (int i = 0; i < 256; i++) read_pages[i] = write_pages[i] = flat.data() + (i << 16);
    return true;
}

// What the dispatcher counted over the timed span of a run.
struct Span {
    double seconds;
    uint64_t native, interpreted;
};

// Runs from reset; returns the checksum once iteration `at` has finished,
// and fills `rate` with guest instructions per host second over `seconds`.
bool measure(const Workload& w, int interp_only, double seconds, double* rate, uint32_t* checksum_at_3,
             Span* span = nullptr) {
    if (!load(w)) return false;
    exec_init(w.table, w.rows, interp_only);
    native_instructions = interpreted_instructions = 0;
    cycles = 0;
    pending_irq = 0;
    cpu_reset();
    // The checksum after the third iteration, in small slices so that the
    // sample falls between iterations.
    while (peek32(0x3000) < 3) cpu_run(cycles + 200);
    *checksum_at_3 = peek32(0x3004);
    const uint32_t iter0 = peek32(0x3000);
    const uint64_t native0 = native_instructions, interpreted0 = interpreted_instructions;
    const auto t0 = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        for (int i = 0; i < 20; i++) cpu_run(cycles + 100000);
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const uint32_t iterations = peek32(0x3000) - iter0;
    if (peek32(0x3008) == 0xDEADBEEF || iterations == 0) return false;
    *rate = iterations * static_cast<double>(w.instructions_per_iteration) / elapsed;
    if (span) *span = Span{elapsed, native_instructions - native0, interpreted_instructions - interpreted0};
    return true;
}

// Every other entry point of the workload, picked by a hash of its address,
// so that control crosses between routines and the interpreter every few
// instructions.
std::vector<EntryPoint> scattered_half(const Workload& w) {
    std::vector<EntryPoint> rows;
    for (uint64_t i = 0; i < w.rows; ++i)
        if (((static_cast<uint32_t>(w.table[i].guest_pc) >> 1) * 2654435761u) >> 31) rows.push_back(w.table[i]);
    return rows;
}
#endif

// Host seconds for a headless demo run of `frames` frames; with a WAV
// path, the run writes its sound there.
double demo_seconds(const char* mode, int frames, const std::string& wav = "") {
    std::string cmd = std::string("'") + DEMO_PATH + "' --rom-path '" + DEMO_ROM_DIR + "' --headless --mute " + mode +
                      " --frames " + std::to_string(frames) + " --input '" + DEMO_SCRIPT + "'" +
                      (wav.empty() ? "" : " --wav '" + wav + "'") + " > /dev/null 2>&1";
    const auto t0 = Clock::now();
    int status = std::system(cmd.c_str());
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    std::printf("%-28s %16s %16s %8s\n", "", "interpreted", "recompiled", "ratio");
#ifdef HAVE_WORKLOADS
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const Workload workloads[] = {
        {"mix", 4241, bench_mix::entry_table, bench_mix::entry_count},
        {"branchy", 10246, bench_branchy::entry_table, bench_branchy::entry_count},
    };
    for (const Workload& w : workloads) {
        double ri = 0, rn = 0;
        uint32_t ci = 0, cn = 0;
        if (!measure(w, 1, seconds, &ri, &ci) || !measure(w, 0, seconds, &rn, &cn)) {
            std::printf("%-28s EXCEPTION TAKEN or no progress\n", w.name);
            continue;
        }
        std::printf("%-28s %10.1f M i/s %10.1f M i/s %7.1fx  (%.1f%% native, checksum %s)\n",
                    (std::string(w.name) + " instructions").c_str(), ri / 1e6, rn / 1e6, rn / ri,
                    100.0 * native_instructions / std::max<double>(1, native_instructions + interpreted_instructions),
                    ci == cn ? "same" : "DIFFERS");
        // Half the routines: what an instruction the dispatcher hands to the
        // interpreter costs, hand-overs included, against one in an
        // interpreter-only slice. The native part of the span is taken at the
        // fully translated rate.
        const std::vector<EntryPoint> half = scattered_half(w);
        const Workload partial{w.name, w.instructions_per_iteration, half.data(), half.size()};
        double rh = 0;
        uint32_t ch = 0;
        Span span{};
        if (!measure(partial, 0, seconds, &rh, &ch, &span) || span.interpreted == 0) {
            std::printf("%-28s no progress with half the routines\n", w.name);
            continue;
        }
        const double per_handed = (span.seconds - span.native / rn) / span.interpreted, per_interp = 1 / ri;
        std::printf("%-28s %10.1f ns/i %10.1f ns/i %7.2fx  (%.1f%% handed over, checksum %s)\n",
                    (std::string(w.name) + " handed over").c_str(), per_interp * 1e9, per_handed * 1e9,
                    per_handed / per_interp, 100.0 * span.interpreted / (span.native + span.interpreted),
                    ch == ci ? "same" : "DIFFERS");
    }
#else
    std::printf("workloads skipped: no cross tools or no %s/bench68k\n", EMBER_SHARED_DIR);
#endif
    if (!std::ifstream(std::string(DEMO_ROM_DIR) + "/demo-p1.p1")) {
        std::printf("demo skipped: ROM set not built\n");
        return 0;
    }
    const int frames = 3000;
    const double ti = demo_seconds("--interp", frames), tn = demo_seconds("", frames);
    if (ti <= 0 || tn <= 0) {
        std::printf("demo run failed\n");
        return 1;
    }
    const double fi = frames / ti, fn = frames / tn;
    std::printf("%-28s %9.0f fps %5.1fx %9.0f fps %5.1fx %7.1fx\n", "demo headless frames", fi, fi / 59.185606, fn,
                fn / 59.185606, fn / fi);

    char wav[] = "/tmp/recomp_bench_XXXXXX.wav";
    const int fd = mkstemps(wav, 4);
    if (fd < 0) {
        std::printf("demo with sound skipped: no temporary file\n");
        return 0;
    }
    close(fd);
    const double wi = demo_seconds("--interp", frames, wav), wn = demo_seconds("", frames, wav);
    std::remove(wav);
    if (wi <= 0 || wn <= 0) {
        std::printf("demo run with sound failed\n");
        return 1;
    }
    const double gi = frames / wi, gn = frames / wn;
    std::printf("%-28s %9.0f fps %5.1fx %9.0f fps %5.1fx %7.1fx\n", "demo with sound (--wav)", gi, gi / 59.185606, gn,
                gn / 59.185606, gn / gi);
    return 0;
}
