// Where translation starts on a cartridge: the vectors the 68000 can take
// and the header's jump entries, never the header's data. A homebrew-style
// program ROM, zero-filled beyond its code, whose header longs point at
// zeros and text: read as code they would become thousands of
// `ori.b #0,d0`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "generated/demo/game.h"
#include "tools/recompiler/analyse.h"

namespace {

void put16(GuestImage& image, uint32_t a, uint16_t v) {
    image.prom[a] = static_cast<uint8_t>(v >> 8);
    image.prom[a + 1] = static_cast<uint8_t>(v);
}
void put32(GuestImage& image, uint32_t a, uint32_t v) {
    put16(image, a, static_cast<uint16_t>(v >> 16));
    put16(image, a + 2, static_cast<uint16_t>(v));
}

constexpr uint32_t kReset = 0x1000, kUser = 0x1100, kPlayerStart = 0x1200;

GuestImage cartridge() {
    GuestImage image;
    image.prom.assign(0x100000, 0x00);
    image.sysrom.assign(0x20000, 0xFF);
    put32(image, 0x04, kReset);
    put32(image, 0xC8, 0x84000);   // vector 50: reserved, zeros behind it
    std::memcpy(&image.prom[0x100], "NEO-GEO", 7);
    put16(image, 0x108, 0x0999);
    put32(image, 0x10A, 0x00100000);
    put32(image, 0x10E, 0x00080000);   // pointers into the zero fill ...
    put16(image, 0x112, 0x0010);
    put32(image, 0x116, 0x00090000);
    put32(image, 0x11A, 0x00000100);   // ... and at the header's own text
    put32(image, 0x11E, 0x00090000);
    put16(image, 0x122, 0x4EF9);       // USER: jmp (kUser).l
    put32(image, 0x124, kUser);
    put16(image, 0x128, 0x6000);       // PLAYER_START: bra.w kPlayerStart
    put16(image, 0x12A, static_cast<uint16_t>(kPlayerStart - 0x12A));
    // DEMO_END left zero: ori.b #0,d0 would run on into the next slot.
    put16(image, 0x134, 0x4E75);       // COIN_SOUND: rts in place of a jump
    for (uint32_t a : {kReset, kUser, kPlayerStart}) put16(image, a, 0x4E75);
    return image;
}

TEST(Roots, OnlyVectorsAndJumpEntriesOfTheCartridgeHeader) {
    const GuestImage image = cartridge();
    std::vector<uint32_t> roots = initial_roots(image);
    std::vector<uint32_t> in_prom;
    for (uint32_t r : roots)
        if (code_region(r) != kRegionNone) in_prom.push_back(r);
    std::sort(in_prom.begin(), in_prom.end());
    in_prom.erase(std::unique(in_prom.begin(), in_prom.end()), in_prom.end());
    EXPECT_EQ(in_prom, (std::vector<uint32_t>{0x122, 0x128, 0x134, kReset}));

    const Plan plan = analyse(image, roots);
    size_t insns = 0;
    for (const Routine& r : plan.routines) insns += r.insns.size();
    // The reset routine, the three entries and USER's jump target; the
    // branch's target is held by the routine of its entry.
    EXPECT_EQ(plan.routines.size(), 5u);
    EXPECT_EQ(insns, 6u);
    EXPECT_TRUE(plan.owner.count(kUser));
    EXPECT_TRUE(plan.routines[plan.owner.at(0x128)].insns.count(kPlayerStart));
    for (uint32_t a : {0x80000u, 0x90000u, 0x84000u, 0x100u, 0x12Eu}) EXPECT_FALSE(plan.owner.count(a)) << std::hex << a;
}

// Our own cartridge keeps the board's layout: data up to 0x121 (its
// software DIP pointers lead to the name the boot screen shows), then four
// JMPs to absolute long addresses, which are all the header gives as roots.
TEST(Roots, DemoHeaderFollowsTheBoardLayout) {
    GuestImage image;
    testing::internal::CaptureStderr();
    const int rc = image_load(image, &demo_game, DEMO_ROM_DIR, DEMO_ROM_DIR, "sp-s2.sp1");
    testing::internal::GetCapturedStderr();
    if (rc != 0) GTEST_SKIP() << "demo ROM set not built";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image.prom[0x100]), 8), std::string("NEO-GEO\0", 8));
    EXPECT_EQ(image_prom_long(image, 0x10A), 0x300000u);
    for (uint32_t o : {0x116u, 0x11Au, 0x11Eu}) {
        const uint32_t dips = image_prom_long(image, o);
        ASSERT_LT(dips + 16, image.prom.size()) << std::hex << o;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image.prom[dips]), 16),
                  std::string("SKY DUEL DEMO\0\0\0", 16)) << std::hex << o;
    }
    std::vector<uint32_t> header_roots;
    for (uint32_t r : initial_roots(image))
        if (r >= 0x100 && r < 0x200) header_roots.push_back(r);
    EXPECT_EQ(header_roots, (std::vector<uint32_t>{0x122, 0x128, 0x12E, 0x134}));
    for (uint32_t a : header_roots) {
        Insn in;
        ASSERT_TRUE(insn_decode(image, a, &in));
        EXPECT_EQ(in.info.kind, M68K_K_JMP) << std::hex << a;
        EXPECT_EQ(in.src.mode, M68K_EA_ABSL) << std::hex << a;
        EXPECT_EQ(in.length, 6u);
        EXPECT_EQ(code_region(in.target), kRegionFixed) << std::hex << a;
    }
}

}  // namespace
