// Colour conversion, palette banks, tile decoding and start-up set-up.
#include <gtest/gtest.h>

#include <vector>

#include "video/palette.h"
#include "video/tiles.h"

namespace {

// Checks four conversions against hand-worked values: palette words to ARGB, guest writes to the
// palette banks, and packed ROM bytes to one byte per pixel for fix and sprite tiles. The palette
// and start-up tests go through video_init and video_free, while the tile tests call the decoders
// directly and release the buffers themselves. Results are mostly read from the video code's
// globals, so state outlives a test unless it is reset, and the order of set-up and release
// matters.
struct ColourCase {
    uint16_t word;
    uint32_t argb;
};

TEST(PaletteToArgb, ConvertsSixBitLevels) {
    // The expected bytes fit a six-bit level per channel: the nibble times 4, plus 2 if the
    // channel's own low bit is set (bit 14 red, 13 green, 12 blue), plus 1 if bit 15 is clear.
    // Level n becomes n * 255 / 63, rounded down. For 0x0F00 red is 60 + 1 = 61, giving 246
    // (0xF6), and the other two are level 1, giving 4.
    const ColourCase cases[] = {
        {0x0000, 0xFF040404}, {0x7FFF, 0xFFFFFFFF}, {0x8000, 0xFF000000}, {0xFFFF, 0xFFFAFAFA},
        {0x0F00, 0xFFF60404}, {0x1000, 0xFF04040C}, {0x4000, 0xFF0C0404}, {0x2000, 0xFF040C04},
        {0x80F0, 0xFF00F200}, {0x8001, 0xFF000010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(palette_to_argb(c.word), c.argb);
    }
}

class Palette : public ::testing::Test {
protected:
    std::vector<uint8_t> crom = std::vector<uint8_t>(128);
    std::vector<uint8_t> srom = std::vector<uint8_t>(32);
    std::vector<uint8_t> sfix = std::vector<uint8_t>(kSysFixRomBytes);
    std::vector<uint8_t> zoom = std::vector<uint8_t>(kZoomTableBytes);
    void SetUp() override {
        // The palette is global and keeps the previous test's words, so both banks are cleared
        // before each test.
        for (auto& bank : palette_ram)
            for (auto& c : bank) c = 0;
        palette_select_bank(0);
        ASSERT_EQ(video_init(crom.data(), crom.size(), srom.data(), srom.size(), sfix.data(), zoom.data(), 0), 0);
    }
    void TearDown() override { video_free(); }
};

TEST_F(Palette, FreshPaletteReadsZeroButDrawsWordZeroColour) {
    EXPECT_EQ(palette_read(0x400000), 0);
    EXPECT_EQ(palette_argb[0][0], 0xFF040404u);
    EXPECT_EQ(palette_argb[1][4095], 0xFF040404u);
}

TEST_F(Palette, EightKilobytesRepeatAndBanksAreSeparate) {
    palette_write(0x400000, 0x7FFF);
    // 0x402000 lies 0x2000 bytes, or 4096 words, past the base, so it wraps to entry 0.
    EXPECT_EQ(palette_read(0x402000), 0x7FFF);
    palette_write(0x7FFFFE, 0x8000);   // last word of the range is entry 4095
    EXPECT_EQ(palette_ram[0][4095], 0x8000);
    EXPECT_EQ(palette_argb[0][4095], 0xFF000000u);
    palette_write(0x402000, 0x0F00);
    EXPECT_EQ(palette_read(0x400000), 0x0F00);
    EXPECT_EQ(palette_argb[0][0], 0xFFF60404u);

    palette_select_bank(3);   // only bit 0 counts
    EXPECT_EQ(palette_bank, 1u);
    // Entry 0 of bank 0 holds 0x0F00 by now, so a zero here shows that reads follow the selected
    // bank.
    EXPECT_EQ(palette_read(0x400000), 0);
    palette_write(0x400000, 0x1000);
    EXPECT_EQ(palette_argb[1][0], 0xFF04040Cu);
    palette_select_bank(0);
    EXPECT_EQ(palette_read(0x400000), 0x0F00);
    EXPECT_EQ(palette_argb[0][0], 0xFFF60404u);
}

// Each source byte holds two pixels, low nibble first: 0x21 gives 1, 2. Only row 3 fills all four
// groups, so a decoder that mixed up rows or groups would put colours in the wrong place.
TEST(FixTiles, ColumnPairsComeFromByteGroups16_24_0_8) {
    uint8_t src[33] = {};
    for (int r = 0; r < 8; ++r) {
        src[16 + r] = 0x21;
        src[24 + r] = static_cast<uint8_t>(r == 3 ? 0x43 : 0);
        src[r] = static_cast<uint8_t>(r == 3 ? 0x65 : 0);
        src[8 + r] = static_cast<uint8_t>(r == 3 ? 0x87 : 0);
    }
    src[32] = 0xFF;   // past the last whole tile: ignored
    uint8_t* tiles = decode_fix_tiles(src, sizeof src);
    ASSERT_NE(tiles, nullptr);
    const uint8_t plain[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    const uint8_t full[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        const uint8_t* expect = r == 3 ? full : plain;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(tiles[r * 8 + k], expect[k]) << "pixel " << k;
    }
    std::free(tiles);

    // 31 bytes hold no whole tile, yet the result must still be a non-null buffer that the caller
    // frees.
    uint8_t* none = decode_fix_tiles(src, 31);
    EXPECT_NE(none, nullptr);
    std::free(none);
}

struct PlaneCase {
    int offset;          // byte within the 128-byte tile, row 0
    uint8_t value;
    int pixel;           // pixel of row 0 that becomes non-zero
    uint8_t expected;
};

// Within a row's four bytes, offsets 0 to 3 supply pixel bits 1, 4, 2 and 8, and bit 0 of a byte
// is the leftmost pixel. So {1, 0x10} is bit 4 of the right half: pixel 8 + 4 = 12, value 4.
TEST(SpriteTiles, PlaneBytesMapToPixelBits) {
    const PlaneCase cases[] = {
        {64, 0x01, 0, 1}, {65, 0x01, 0, 4}, {66, 0x01, 0, 2}, {67, 0x01, 0, 8},
        {64, 0x80, 7, 1}, {0, 0x01, 8, 1},  {3, 0x80, 15, 8}, {1, 0x10, 12, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.offset << " value " << int(c.value));
        std::vector<uint8_t> rom(128);
        rom[c.offset] = c.value;
        ASSERT_EQ(decode_sprite_tiles(rom.data(), rom.size()), 0);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(sprite_tiles[k], k == c.pixel ? c.expected : 0) << "pixel " << k;
        for (int i = 16; i < 256; ++i) ASSERT_EQ(sprite_tiles[i], 0) << "byte " << i;
    }
    // Row j reads bytes 4j (right half) and 64 + 4j (left half).
    std::vector<uint8_t> rom(128);
    // Row 9 starts at byte 100 on the left, where bit 1 sets pixel 1. Byte 39 is its fourth plane
    // on the right, so pixel 8 gets value 8.
    rom[64 + 4 * 9] = 0x02;
    rom[4 * 9 + 3] = 0x01;
    ASSERT_EQ(decode_sprite_tiles(rom.data(), rom.size()), 0);
    EXPECT_EQ(sprite_tiles[9 * 16 + 1], 1);
    EXPECT_EQ(sprite_tiles[9 * 16 + 8], 8);
    // The decoder leaves its buffer in a global; clearing the pointer after the free keeps later
    // tests from seeing a dangling one.
    std::free(sprite_tiles);
    sprite_tiles = nullptr;
}

struct CountCase {
    size_t size;
    uint32_t mask;
};

TEST(SpriteTiles, CountRoundsUpToPowerOfTwoWithBlankPadding) {
    // Five tiles round up to eight, mask 7, with tiles 5 to 7 blank. 129 bytes still make one
    // tile, and an empty ROM leaves one blank tile under mask 0.
    const CountCase cases[] = {{0, 0}, {128, 0}, {129, 0}, {256, 1}, {384, 3}, {128 * 5, 7}, {128 * 1024, 1023}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> rom(c.size, 0xFF);
        ASSERT_EQ(decode_sprite_tiles(rom.data(), rom.size()), 0);
        EXPECT_EQ(sprite_tile_mask, c.mask);
        const size_t whole = c.size / 128;
        for (size_t t = 0; t <= c.mask; ++t) {
            // All-ones planes give pixel 15; padding tiles stay blank.
            uint8_t expect = t < whole ? 15 : 0;
            ASSERT_EQ(sprite_tiles[t * 256], expect) << "tile " << t;
            ASSERT_EQ(sprite_tiles[t * 256 + 255], expect) << "tile " << t;
        }
    }
    std::free(sprite_tiles);
    sprite_tiles = nullptr;
}

struct BankingCase {
    uint32_t type;
    size_t srom_size;
    uint32_t banking;
};

TEST(VideoInit, FixBankingNeedsTypeAndMoreThan128K) {
    // 0x20000 is exactly 128K and stays unbanked; one byte more turns banking on for type 1.
    // 0x1007 bytes make 128 whole tiles with 7 bytes left over.
    const BankingCase cases[] = {
        {0, 0x80000, 0}, {1, 0x20000, 0}, {1, 0x20001, 1}, {2, 0x40000, 1}, {2, 0x1007, 0},
    };
    std::vector<uint8_t> crom(256), sfix(kSysFixRomBytes), zoom(kZoomTableBytes);
    // Marking the first and last zoom bytes shows that the table arrives at full length.
    zoom[0] = 0x12;
    zoom[kZoomTableBytes - 1] = 0xEF;
    sfix[16] = 0x0F;   // system tile 0 row 0 pixel 0
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.srom_size);
        std::vector<uint8_t> srom(c.srom_size);
        ASSERT_EQ(video_init(crom.data(), crom.size(), srom.data(), srom.size(), sfix.data(), zoom.data(), c.type), 0);
        EXPECT_EQ(fix_banking, c.banking);
        EXPECT_EQ(fix_bank_type, c.type);
        EXPECT_EQ(fix_tile_count, c.srom_size / 32);   // a ragged tail is dropped
        EXPECT_EQ(sprite_tile_mask, 1u);
        EXPECT_EQ(zoom_table[0], 0x12);
        EXPECT_EQ(zoom_table[kZoomTableBytes - 1], 0xEF);
        EXPECT_EQ(sysfix_tiles[0], 15);
        EXPECT_EQ(sysfix_tiles[kSysFixTiles * 64 - 1], 0);
        video_free();
        EXPECT_EQ(sprite_tiles, nullptr);
        EXPECT_EQ(fix_tiles, nullptr);
        EXPECT_EQ(sysfix_tiles, nullptr);
    }
}

}  // namespace
