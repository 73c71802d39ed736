// Crash report on a fatal signal: one line naming the signal and the faulting
// instruction, then up to 32 frames walked from the crashed context.
//
// The walk is libunwind's, started from the signal's machine context, so the
// first frame is the faulting function itself and not the handler. Symbols
// and source lines come from elfutils' libdwfl reading this process's own
// modules; names are demangled. The handler runs on an alternate stack so a
// stack overflow is reported too. Once printed, the signal is raised again
// with its default action, so the process ends exactly as it would have.
//
// SIGABRT is a crash like the others: abort(), a failed assertion and an
// allocation failure nothing caught (std::terminate) all end in it, and the
// trace shows who gave up. A deliberate abort after its own "fatal:" line
// gets the report too, below that line: the line says what went wrong, the
// trace from where.
//
// The handler is not async-signal-safe (libdwfl allocates); it runs only when
// the process is already lost. Its first act puts the default action back
// for every crash signal, so a second fault inside it, or an abort from a
// heap it finds broken, ends the process without a second report.
#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "host/crash.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 32;
// libdwfl and the demangler run on this stack after a stack overflow.
constexpr size_t kAltStackBytes = 256 * 1024;

void crash_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void crash_print(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    const char* p = line;
    while (len > 0) {
        ssize_t w = write(STDERR_FILENO, p, len);
        if (w <= 0) return;
        p += w;
        len -= static_cast<size_t>(w);
    }
}

Dwfl* crash_open_symbols() {
    // Lookups must stay on this machine: no debuginfod from a dying process.
    unsetenv("DEBUGINFOD_URLS");
    static char* debuginfo_path = nullptr;
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf,
        dwfl_standard_find_debuginfo,
        nullptr,
        &debuginfo_path,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) return nullptr;
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 ||
        dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return nullptr;
    }
    return dwfl;
}

// One frame line. `pc` is the address to describe; `lookup` is the address
// inside the instruction it belongs to (a return address minus one, so a
// call at the end of a function is not taken for the next one).
void crash_print_frame(Dwfl* dwfl, uintptr_t pc, uintptr_t lookup) {
    Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr;
    const char* raw_name = nullptr;
    unsigned long long displacement = 0;
    const char* file = nullptr;
    int line = 0;
    if (module) {
        GElf_Off offset = 0;
        GElf_Sym sym;
        raw_name = dwfl_module_addrinfo(module, lookup, &offset, &sym, nullptr, nullptr, nullptr);
        if (raw_name) displacement = offset + (pc - lookup);
        Dwfl_Line* src = dwfl_module_getsrc(module, lookup);
        if (src) file = dwfl_lineinfo(src, nullptr, &line, nullptr, nullptr, nullptr);
    }
    char* demangled = nullptr;
    if (raw_name) {
        int status = 0;
        demangled = abi::__cxa_demangle(raw_name, nullptr, nullptr, &status);
    }
    const char* name = demangled ? demangled : raw_name ? raw_name : "?";
    if (file && line > 0) {
        crash_print("  %s  %s:%lu\n", name, file, static_cast<unsigned long>(line));
    } else {
        crash_print("  %s+0x%llx\n", name, raw_name ? displacement : 0ull);
    }
    free(demangled);
}

void crash_filter(int sig, siginfo_t*, void* context) {
    for (int other : kCrashSignals) signal(other, SIG_DFL);
    ucontext_t* uc = static_cast<ucontext_t*>(context);
    const uintptr_t fault_pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    crash_print("\n*** crash: exception %08lX at %p\n", static_cast<unsigned long>(sig),
                reinterpret_cast<void*>(fault_pc));

    Dwfl* dwfl = crash_open_symbols();
    unw_cursor_t cursor;
    // On x86-64 the signal's ucontext is libunwind's context type; the flag
    // says its pc is a faulting instruction, not a return address.
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(uc), UNW_INIT_SIGNAL_FRAME) == 0) {
        bool exact_pc = true;
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            unw_word_t ip = 0;
            if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
            crash_print_frame(dwfl, ip, exact_pc ? ip : ip - 1);
            // Past a signal frame the next pc is again an interrupted one.
            exact_pc = unw_is_signal_frame(&cursor) > 0;
            if (unw_step(&cursor) <= 0) break;
        }
    }
    if (dwfl) dwfl_end(dwfl);

    // End as the signal would have ended us: the default action is back;
    // unblock and raise so it takes effect here and now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace

void crash_handler_install() {
    static void* alt_stack = nullptr;
    if (!alt_stack) {
        void* mem = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem != MAP_FAILED) {
            stack_t ss{};
            ss.ss_sp = mem;
            ss.ss_size = kAltStackBytes;
            if (sigaltstack(&ss, nullptr) == 0) alt_stack = mem;
            else munmap(mem, kAltStackBytes);
        }
    }
    struct sigaction action{};
    action.sa_sigaction = crash_filter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kCrashSignals) sigaction(sig, &action, nullptr);
}
