// Installs the crash handler, then faults the way its first argument says.
// Prints the source line of the faulting statement on standard output first,
// so the test can check the trace against it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/crash.h"
#include "runtime/cpu_state.h"

namespace crashprobe {

int store_without_lines(int* p);

// Volatile so the compiler cannot see the null pointer, the zero divisor or
// the end of the recursion and fold the fault away.
int* volatile g_target = nullptr;
volatile int g_zero = 0;
volatile int g_depth_limit = -1;
volatile uintptr_t g_wild_pc = 0x10;

constexpr int kStoreLine = __LINE__ + 2;
__attribute__((noinline)) int store_through(int* p, int v) {
    *p = v;
    return v + 1;
}

constexpr int kDivideLine = __LINE__ + 2;
__attribute__((noinline)) int divide(int a, int b) {
    return a / b;
}

__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[256];
    pad[depth & 255] = static_cast<char>(depth);
    if (depth == g_depth_limit) return 0;
    return recurse(depth + 1) + pad[(depth + 1) & 255];
}

__attribute__((noinline)) int call_wild() {
    auto fn = reinterpret_cast<int (*)()>(g_wild_pc);
    return fn() + 1;
}

__attribute__((noinline)) int give_up() {
    std::abort();
}

// What an allocation that nothing checks ends in: the exception leaves
// main, std::terminate aborts.
__attribute__((noinline)) int run_out_of_memory() {
    throw std::bad_alloc();
}

__attribute__((noinline)) int enter_badly() {
    fatal_bad_entry(0x123456);
}

}  // namespace crashprobe

int main(int argc, char** argv) {
    using namespace crashprobe;
    crash_handler_install();
    const char* mode = argc > 1 ? argv[1] : "";
    int result = 0;
    if (!strcmp(mode, "null")) {
        printf("line %d\n", kStoreLine);
        fflush(stdout);
        result = store_through(g_target, 5);
    } else if (!strcmp(mode, "divide")) {
        printf("line %d\n", kDivideLine);
        fflush(stdout);
        result = divide(10, g_zero);
    } else if (!strcmp(mode, "overflow")) {
        result = recurse(0);
    } else if (!strcmp(mode, "noline")) {
        result = store_without_lines(g_target);
    } else if (!strcmp(mode, "wild")) {
        result = call_wild();
    } else if (!strcmp(mode, "abort")) {
        result = give_up();
    } else if (!strcmp(mode, "bad_alloc")) {
        result = run_out_of_memory();
    } else if (!strcmp(mode, "bad_entry")) {
        result = enter_badly();
    }
    printf("survived %d\n", result);
    return 0;
}
