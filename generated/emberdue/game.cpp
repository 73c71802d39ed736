// Ember Duel's ROM set as the board holds it.
#include "generated/emberdue/game.h"

// Null entries end the lists, so new files go before them. The size 0x1800000 covers all three
// pairs, 0x800000 a pair if they are equal.
const GameDesc emberdue_game = {
    "emberdue",
    "Ember Duel",
    0x300000,
    {
        {"418-p1.p1", 0, 0, 0x100000, 1},
        {"418-p2.sp2", 0, 0x100000, 0x200000, 1},
        {nullptr, 0, 0, 0, 0},
    },
    0x1800000,
    {
        {"418-c1.c1", "418-c2.c2"},
        {"418-c3.c3", "418-c4.c4"},
        {"418-c5.c5", "418-c6.c6"},
        {nullptr, nullptr},
    },
    "418-s1.s1",
    "418-m1.m1",
    {"418-v1.v1", "418-v2.v2", nullptr},
    0,
};
