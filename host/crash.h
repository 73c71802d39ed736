// Prints the faulting address and a symbolised stack trace on a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), then lets the signal end the
// process as it would have without the report.
#pragma once

void crash_handler_install();
