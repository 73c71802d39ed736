// Prints the faulting address and a symbolised stack trace on a fatal signal.
#pragma once

void crash_handler_install();
