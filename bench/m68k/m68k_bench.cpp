// Interpreter throughput on the two shared workloads and on a frame of a
// game in small (frame.s: work, then a wait for the vertical blank):
// guest instructions per host second and guest cycles per host second as a
// multiple of 12 MHz. Memory is a flat 16 MB behind 256 page pointers of
// 64 KB, looked up on every access as the runtime's callbacks do, and given
// to the interpreter as its pages; the last page has no memory and a write
// there acknowledges the interrupt.
//
// `m68k_bench --count [WORKLOAD]` runs each workload (or the one named) for a fixed number of guest
// cycles inside fixed_work and prints the guest instructions executed, for
// callgrind to count the host instructions of exactly that work
// (--toggle-collect='*fixed_work*', see scripts/bench.sh).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "m68k/m68k.h"

namespace {

std::vector<uint8_t> memory(1 << 24);
uint8_t* pages[256];
constexpr uint32_t kAckPage = 0xFF;

inline uint32_t rd16(uint32_t a) {
    a &= 0xFFFFFE;
    const uint8_t* p = pages[a >> 16];
    if (!p) return 0xFFFF;
    p += a & 0xFFFF;
    return (p[0] << 8) | p[1];
}
inline void wr16(uint32_t a, uint32_t v) {
    a &= 0xFFFFFE;
    uint8_t* p = pages[a >> 16];
    if (!p) {
        m68k_set_irq(0);
        return;
    }
    p += a & 0xFFFF;
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

}  // namespace

extern "C" {
unsigned int m68k_read_memory_8(unsigned int a) {
    a &= 0xFFFFFF;
    const uint8_t* p = pages[a >> 16];
    return p ? p[a & 0xFFFF] : 0xFF;
}
unsigned int m68k_read_memory_16(unsigned int a) { return rd16(a); }
unsigned int m68k_read_memory_32(unsigned int a) { return (rd16(a) << 16) | rd16(a + 2); }
void m68k_write_memory_8(unsigned int a, unsigned int v) {
    a &= 0xFFFFFF;
    uint8_t* p = pages[a >> 16];
    if (p) p[a & 0xFFFF] = static_cast<uint8_t>(v);
}
void m68k_write_memory_16(unsigned int a, unsigned int v) { wr16(a, v); }
void m68k_write_memory_32(unsigned int a, unsigned int v) {
    wr16(a, v >> 16);
    wr16(a + 2, v);
}
unsigned int m68k_read_immediate_16(unsigned int a) { return rd16(a); }
unsigned int m68k_read_immediate_32(unsigned int a) { return (rd16(a) << 16) | rd16(a + 2); }
unsigned int m68k_read_disassembler_16(unsigned int a) { return rd16(a); }
unsigned int m68k_read_disassembler_32(unsigned int a) { return (rd16(a) << 16) | rd16(a + 2); }
}

namespace {

uint32_t peek32(uint32_t a) { return (rd16(a) << 16) | rd16(a + 2); }

struct Workload {
    const char* name;
    uint64_t instructions_per_iteration;  // 0: counted by the interpreter
    uint64_t cycles_per_iteration;
    double target_mips;
    bool frames;  // level 1 every frame
};

constexpr int64_t kFrameCycles = 202752;
int64_t frame_left = kFrameCycles;

// Runs 100,000-cycle slices, ended early at each frame's end where the
// workload has frames, until `cycles` are used; returns the cycles used.
uint64_t run_cycles(const Workload& w, uint64_t cycles) {
    uint64_t used = 0;
    while (used < cycles) {
        const int64_t ask = w.frames ? std::min<int64_t>(frame_left, 100000) : 100000;
        const int n = m68k_execute(static_cast<int>(ask));
        used += static_cast<uint64_t>(n);
        if (w.frames && (frame_left -= n) <= 0) {
            frame_left += kFrameCycles;
            m68k_set_irq(1);
        }
        if (interpreter_is_stopped()) break;
    }
    return used;
}

bool load(const std::string& dir, const Workload& w) {
    std::string path = dir + "/" + w.name + ".bin";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("%-8s skipped: no %s\n", w.name, path.c_str());
        return false;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fill(memory.begin(), memory.end(), 0);
    std::copy(image.begin(), image.end(), memory.begin());
    for (int i = 0; i < 256; i++) pages[i] = memory.data() + (i << 16);
    pages[kAckPage] = nullptr;

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_set_memory_pages(pages);
    m68k_set_data_pages(pages, pages);
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_reg(M68K_REG_A7, peek32(0));
    m68k_set_reg(M68K_REG_PC, peek32(4));
    m68k_set_irq(0);
    interpreter_clear_stopped();
    frame_left = kFrameCycles;
    return true;
}

// The counted work: 20 million guest cycles (about 100 frames).
__attribute__((noinline)) uint64_t fixed_work(const Workload& w) {
    const unsigned long long before = m68k_instruction_count();
    run_cycles(w, 20000000);
    return m68k_instruction_count() - before;
}

bool count(const std::string& dir, const Workload& w) {
    if (!load(dir, w)) return true;
    run_cycles(w, 2000000);
    const uint64_t n = fixed_work(w);
    std::printf("%-8s fixed work: %llu guest instructions\n", w.name, static_cast<unsigned long long>(n));
    return peek32(0x3008) != 0xDEADBEEF && !interpreter_is_stopped();
}

bool run(const std::string& dir, const Workload& w, double seconds, int rounds) {
    if (!load(dir, w)) return true;

    // Warm up, then time several rounds of whole 100,000-cycle slices and
    // keep the best and the median round: the host may be shared.
    run_cycles(w, 2000000);
    std::vector<double> rates;  // guest iterations per host second
    double cycles_per_iteration = 0;
    double instructions_per_iteration = static_cast<double>(w.instructions_per_iteration);
    bool fault = false;
    for (int round = 0; round < rounds; round++) {
        uint32_t iter0 = peek32(0x3000);
        const unsigned long long instr0 = m68k_instruction_count();
        uint64_t cycles = 0;
        auto t0 = std::chrono::steady_clock::now();
        double elapsed = 0;
        while (elapsed < seconds) {
            cycles += run_cycles(w, 2000000);
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (interpreter_is_stopped()) break;
        }
        uint32_t iterations = peek32(0x3000) - iter0;
        if (!w.instructions_per_iteration && iterations)
            instructions_per_iteration = double(m68k_instruction_count() - instr0) / iterations;
        fault = fault || peek32(0x3008) == 0xDEADBEEF || interpreter_is_stopped() || iterations == 0;
        if (fault) break;
        rates.push_back(iterations / elapsed);
        cycles_per_iteration = double(cycles) / iterations;
    }
    if (fault) {
        std::printf("%-8s EXCEPTION TAKEN or no progress\n", w.name);
        return false;
    }
    std::sort(rates.begin(), rates.end());
    double best = rates.back();
    double median = rates[rates.size() / 2];
    auto mips = [&](double r) { return r * instructions_per_iteration / 1e6; };
    auto mult = [&](double r) { return r * cycles_per_iteration / 12e6; };
    std::printf("%-8s best %6.1f M instr/s (%5.2f x 12 MHz), median %6.1f M instr/s (%5.2f x 12 MHz); "
                "%.0f guest cycles/iteration",
                w.name, mips(best), mult(best), mips(median), mult(median), cycles_per_iteration);
    if (w.target_mips > 0) std::printf("; target %.0f M instr/s", w.target_mips);
    std::printf("\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir =
#ifdef M68K_BENCH_DIR
        M68K_BENCH_DIR;
#else
        ".";
#endif
    const Workload workloads[] = {
        {"mix", 4241, 37639, 60, false}, {"branchy", 10246, 89894, 75, false}, {"frame", 0, 202752, 0, true}};
    bool ok = true;
    if (argc > 1 && std::string(argv[1]) == "--count") {
        // optional: the one workload to run
        for (auto& w : workloads)
            if (argc < 3 || w.name == std::string(argv[2])) ok = count(dir, w) && ok;
        return ok ? 0 : 1;
    }
    // optional arguments: seconds per round, rounds
    double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    for (auto& w : workloads) ok = run(dir, w, seconds, rounds) && ok;
    return ok ? 0 : 1;
}
