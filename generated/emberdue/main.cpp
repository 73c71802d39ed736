/*
 * Hands the command line, game description and entry table to runtime_main.
 */
#include "generated/emberdue/game.h"
#include "runtime/machine.h"

int main(int argc, char** argv) {
    return runtime_main(argc, argv, &emberdue_game, entry_table, entry_count, &entry_source);
}
