// The demo's ROM set as testroms/ builds it.
#include "generated/demo/game.h"

// The header's extern declaration gives this const external linkage. The second program file
// starts where the first ends: 0x100000 + 0x200000 = 0x300000, the size above.
const GameDesc demo_game = {
    "demo",
    "Sky Duel (demo)",
    0x300000,
    {
        {"demo-p1.p1", 0, 0, 0x100000, 1},
        {"demo-p2.sp2", 0, 0x100000, 0x200000, 1},
        {nullptr, 0, 0, 0, 0},
    },
    0x40000,
    {
        {"demo-c1.c1", "demo-c2.c2"},
        {nullptr, nullptr},
    },
    "demo-s1.s1",
    "demo-m1.m1",
    {"demo-v1.v1", nullptr},
    0,
};
