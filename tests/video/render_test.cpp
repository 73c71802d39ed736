// Pixel checks of the line renderer on small synthetic scenes.
#include "tests/video/render_fixture.h"

namespace {

// Tile 1: pixel = column (column 0 transparent). Tile 2: the row number on
// the left half and 15 - row on the right, so any row is recognisable.
constexpr uint32_t kRamp = 1, kRows = 2, kSolid = 3;

// The three tiles let a test work back from a pixel to what was drawn there. On kRamp the colour
// index names the source column, on kRows it names the tile row, and on kSolid it is 1 throughout,
// so the palette alone names the sprite or slot. Colour index 0 is transparent, which is why
// column 0 of kRamp shows whatever lies beneath it.
class Render : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        sprite_tile(kRamp, [](int, int k) { return k; });
        // Row 0 is blank on the left half and 15 on the right, row 15 the other way round, and the
        // rows between have no blank pixel. At least one half of a row is therefore visible.
        sprite_tile(kRows, [](int r, int k) { return k < 8 ? r : 15 - r; });
        sprite_tile(kSolid, [](int, int) { return 1; });
    }
    // Which tile row of kRows a 16-pixel unshrunk sprite at x drew, or -1.
    static int row_drawn(const std::vector<uint32_t>& row, int x, int palette) {
        // The low four bits of a fixture colour carry its index. Comparing with the whole colour
        // also catches a pixel from another palette or bank, which gives -2 and so matches no
        // expected row.
        if (row[x] != backdrop()) return row[x] == colour(palette, row[x] & 15) ? int(row[x] & 15) : -2;
        // Row 0 leaves pixel x transparent, so it is told from "nothing drawn" by its right half,
        // where it holds 15 - 0 = 15. The caller must keep x + 15 on the screen.
        if (row[x + 15] == colour(palette, 15)) return 0;
        return -1;
    }
    // Which palette drew x, or -1 for the backdrop.
    static int palette_at(const std::vector<uint32_t>& row, int x) {
        return row[x] == backdrop() ? -1 : int((row[x] >> 8) & 0xFF);
    }
    // Palette of a kRows sprite at x: its middle pixels are never both blank.
    static int rows_palette(const std::vector<uint32_t>& row, int x) {
        // Pixel x + 7 is the last of the left half and x + 8 the first of the right. Row 0 is
        // blank at x + 7 but holds 15 at x + 8, so the second look finds its palette.
        int p = palette_at(row, x + 7);
        return p >= 0 ? p : palette_at(row, x + 8);
    }
};

TEST_F(Render, BlankSceneIsBackdropInTheCurrentBank) {
    // Fix tiles exist in the map but all their pixels are 0.
    for (int c = 0; c < 40; ++c) fix(c, 4, 0x5001);
    sprite(0, 0, 32, 0);   // height 0
    slot(0, 0, kSolid, 1);
    EXPECT_ROW(draw(32), backdrop_with({}));
    // Nothing but the bank changes between the two draws, so the second shows that the backdrop is
    // taken from the selected bank when the line is drawn.
    palette_select_bank(1);
    EXPECT_ROW(draw(32), backdrop_with({}, 1));
}

// A sprite is shrink + 1 pixels wide: 16 for shrink 15, one for shrink 0. A 0 in values stands for
// a backdrop pixel, either past the sprite's end or where the transparent column 0 of the ramp was
// drawn.
struct HorizontalCase {
    const char* name;
    int x, shrink;
    bool flip;
    int first;                 // screen position of the first value
    std::vector<int> values;   // ramp values at first, first + 1, ... (0 = nothing)
};

// Positions are taken modulo 512 and only 0-319 show. At x 500, column 12 falls on 512 and so on
// screen pixel 0; at x 496 the last pixel is 511, so nothing wraps into view. Flipping mirrors the
// columns that shrink has kept: shrink 0 keeps column 8, which becomes 15 - 8 = 7 when flipped.
TEST_F(Render, HorizontalPositionShrinkAndFlip) {
    const HorizontalCase cases[] = {
        {"x 0", 0, 15, false, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"x 316 clips at 319", 316, 15, false, 316, {0, 1, 2, 3}},
        {"x 500 wraps", 500, 15, false, 0, {12, 13, 14, 15}},
        {"x 497 last pixel at 0", 497, 15, false, 0, {15}},
        {"x 320 hidden", 320, 15, false, 0, {}},
        {"x 400 hidden", 400, 15, false, 0, {}},
        {"x 496 hidden", 496, 15, false, 0, {}},
        {"x 0 flipped", 0, 15, true, 0, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"x 508 flipped wraps", 508, 15, true, 0, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"shrink 0", 10, 0, false, 10, {8, 0}},
        {"shrink 0 flipped", 10, 0, true, 10, {7, 0}},
        {"shrink 3", 10, 3, false, 10, {2, 4, 8, 12, 0}},
        {"shrink 7", 10, 7, false, 10, {0, 2, 4, 6, 8, 10, 12, 14, 0}},
        {"shrink 7 flipped", 10, 7, true, 10, {15, 13, 11, 9, 7, 5, 3, 1, 0}},
        {"shrink 10", 20, 10, false, 20, {0, 2, 3, 4, 6, 8, 9, 10, 12, 14, 15, 0}},
        {"shrink 14 skips 5", 40, 14, false, 40, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
        {"shrink 7 at 318 clips", 318, 7, false, 318, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(vram, 0, sizeof vram);
        sprite(0, c.x, 100, 1, c.shrink);
        slot(0, 0, kRamp, 7, c.flip ? 1 : 0);
        auto want = backdrop_with({});
        // Whole rows are compared, so pixels left as backdrop here also check that the sprite
        // draws nothing outside its listed values.
        for (size_t i = 0; i < c.values.size(); ++i)
            if (c.values[i]) want[c.first + i] = colour(7, c.values[i]);
        EXPECT_ROW(draw(100), want);
    }
}

// Each chained sprite starts where the one before it ends. Shrinks 7, 7, 3 and 15 give widths 8,
// 8, 4 and 16, hence starts at 10, 18, 26 and 30 and an end at 46. A chained entry's own shrink
// still counts, which is why entry 2 is four pixels wide.
TEST_F(Render, ChainsFollowThePreviousWidthAndTheFirstSpritesPlace) {
    sprite(0, 10, 100, 1, 7, 255);
    chained(1, 7);
    chained(2, 3);
    chained(3, 15);
    // A chained entry's own y, height, zoom and x words are ignored.
    vram[0x8000 + 2] |= 0x55;
    // The OR leaves the chain bit 0x40 set, so entry 2 stays chained while its y and height bits
    // change.
    vram[0x8200 + 2] |= static_cast<uint16_t>(0x100 << 7 | 5);
    vram[0x8400 + 2] = static_cast<uint16_t>(200 << 7);
    for (int j = 0; j < 4; ++j) slot(j, 0, kSolid, 10 + j);
    auto row = draw(100);
    for (int x = 10; x < 18; ++x) EXPECT_EQ(palette_at(row, x), 10) << x;
    for (int x = 18; x < 26; ++x) EXPECT_EQ(palette_at(row, x), 11) << x;
    for (int x = 26; x < 30; ++x) EXPECT_EQ(palette_at(row, x), 12) << x;
    for (int x = 30; x < 46; ++x) EXPECT_EQ(palette_at(row, x), 13) << x;
    EXPECT_EQ(palette_at(row, 9), -1);
    EXPECT_EQ(palette_at(row, 46), -1);
    auto below = draw(116);   // height 1 from the head, not 5
    EXPECT_EQ(palette_at(below, 10), -1);
    EXPECT_EQ(palette_at(below, 26), -1);
}

TEST_F(Render, ChainAtEntryZeroStartsFromNothing) {
    // Entry 0 chained: x 1, height 0, so it and its followers draw nothing
    // until an unchained head comes.
    chained(0, 15);
    chained(1, 15);
    // The unchained entry starts a new chain at its own place: 16 pixels from 50 to 65, then entry
    // 3 with shrink 0 as the single pixel 66.
    sprite(2, 50, 100, 1);
    chained(3, 0);
    for (int j = 0; j < 4; ++j) slot(j, 0, kSolid, 20 + j);
    auto row = draw(100);
    auto want = backdrop_with({});
    for (int x = 50; x < 66; ++x) want[x] = colour(22, 1);
    want[66] = colour(23, 1);
    EXPECT_ROW(row, want);
}

struct LimitCase {
    const char* name;
    int hidden_x;       // sprites 0-9 sit here (on the line) ...
    int hidden_top;     // ... with this top line
    bool late_drawn;    // whether sprites 96-99 at x 200 appear
};

TEST_F(Render, NinetySixSpritesPerLineCountingHiddenOnes) {
    const LimitCase cases[] = {
        {"all visible", 0, 100, false},
        {"ten at x 400 still count", 400, 100, false},
        {"ten above the line do not count", 0, 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(vram, 0, sizeof vram);
        for (int j = 0; j < 100; ++j) {
            int x = j < 10 ? c.hidden_x : (j < 96 ? 0 : 200);
            sprite(j, x, j < 10 ? c.hidden_top : 100, 1);
            slot(j, 0, kSolid, j);
        }
        auto row = draw(100);
        // Entries 10-95 share x 0 and later ones draw on top, so palette 95 there shows that the
        // last entry inside the limit was reached.
        EXPECT_EQ(palette_at(row, 0), 95);
        EXPECT_EQ(palette_at(row, 200), c.late_drawn ? 99 : -1);
    }
}

// The slot is the tile's place in the column, counted from the top, and row is the line within
// that tile. Both are -1 when the line is not covered.
struct VerticalCase {
    const char* name;
    int top, height, line;
    int slot, row;   // -1: not drawn
};

TEST_F(Render, VerticalCoverageAndWrapAt512) {
    const VerticalCase cases[] = {
        {"top 512 is line 0", 0, 2, 0, 0, 0},
        {"top 512, last line", 0, 2, 31, 1, 15},
        {"top 512, below", 0, 2, 32, -1, -1},
        {"top 500, line 511", 500, 2, 511, 0, 11},
        {"top 500, line 0", 500, 2, 0, 0, 12},
        {"top 500, line 19", 500, 2, 19, 1, 15},
        {"top 500, line 20", 500, 2, 20, -1, -1},
        {"top 500, line 499", 500, 2, 499, -1, -1},
        {"height 1 top 100", 100, 1, 115, 0, 15},
        {"height 1 above", 100, 1, 99, -1, -1},
        {"height 32 first half", 100, 32, 355, 15, 15},
        {"height 32 lower half", 100, 32, 356, 16, 0},
        {"height 32 lower half mirrored", 100, 32, 99, 31, 15},
        {"height 32 wraps", 100, 32, 0, 25, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(vram, 0, sizeof vram);
        sprite(0, 40, c.top, c.height);
        // Using the slot number as the palette lets one pixel row reveal both the slot, through
        // its palette, and the tile row, through its colour index.
        for (int s = 0; s < 32; ++s) slot(0, s, kRows, s);
        auto row = draw(c.line);
        if (c.slot < 0) {
            EXPECT_ROW(row, backdrop_with({}));
            continue;
        }
        EXPECT_EQ(rows_palette(row, 40), c.slot);
        EXPECT_EQ(row_drawn(row, 40, c.slot), c.row);
    }
}

TEST_F(Render, ZoomTableChoosesSlotAndRow) {
    zoom_table[100 * 256 + 5] = 0x23;
    zoom_table[100 * 256 + 255 - 6] = 0x47;   // lower half reads mirrored
    sprite(0, 40, 60, 32, 15, 100);
    for (int s = 0; s < 32; ++s) slot(0, s, kRows, s);
    auto row = draw(65);
    EXPECT_EQ(rows_palette(row, 40), 2);
    EXPECT_EQ(row_drawn(row, 40, 2), 3);
    // Offset 262 is in the lower half, which reads entry 511 - 262 = 249 and mirrors the result:
    // 0x47 becomes slot 31 - 4 = 27 and row 15 - 7 = 8.
    row = draw((60 + 256 + 6) & 0x1FF);
    EXPECT_EQ(rows_palette(row, 40), 31 - 4);
    EXPECT_EQ(row_drawn(row, 40, 27), 15 - 7);
}

TEST_F(Render, TallSpritesRepeatTopAndMirroredHalf) {
    // Zoom 0, height 40: every line reads entry 0, alternately plain and
    // mirrored.
    zoom_table[0] = 0x00;
    sprite(0, 40, 20, 40, 15, 0);
    for (int s = 0; s < 32; ++s) slot(0, s, kRows, s);
    for (int line : {20, 22, 100, 19 + 512 - 1}) {
        SCOPED_TRACE(line);
        auto row = draw(line & 0x1FF);
        EXPECT_EQ(rows_palette(row, 40), 0);
        EXPECT_EQ(row_drawn(row, 40, 0), 0);
    }
    for (int line : {21, 23, 101}) {
        SCOPED_TRACE(line);
        auto row = draw(line);
        EXPECT_EQ(rows_palette(row, 40), 31);
        EXPECT_EQ(row_drawn(row, 40, 31), 15);
    }

    // Zoom 10, height 33: a 22-line period, lines 11-21 of it mirrored back.
    std::memset(vram, 0, sizeof vram);
    // At zoom 10 each half is 11 lines long. Offset 18 reads entry 21 - 18 = 3, whose 0x13 mirrors
    // to slot 30, row 12; offset 25 is 3 again in the next period.
    sprite(0, 40, 20, 33, 15, 10);
    for (int s = 0; s < 32; ++s) slot(0, s, kRows, s);
    zoom_table[10 * 256 + 3] = 0x13;
    zoom_table[10 * 256 + 10] = 0x2A;
    struct {
        int offset, slot, row;
    } expect[] = {{3, 1, 3}, {22 + 3, 1, 3}, {10, 2, 10}, {11, 31 - 2, 15 - 10}, {18, 31 - 1, 15 - 3}};
    for (auto e : expect) {
        SCOPED_TRACE(e.offset);
        auto row = draw(20 + e.offset);
        EXPECT_EQ(rows_palette(row, 40), e.slot);
        EXPECT_EQ(row_drawn(row, 40, e.slot), e.row);
    }
}

TEST_F(Render, VerticalFlipAndTallSpriteCoversEveryLine) {
    sprite(0, 40, 200, 63);
    for (int s = 1; s < 32; ++s) slot(0, s, kSolid, 3);
    slot(0, 0, kRows, 3, 2);
    auto row = draw(202);
    EXPECT_EQ(row_drawn(row, 40, 3), 13);
    for (int line : {0, 100, 199, 255}) EXPECT_NE(draw(line)[47], backdrop()) << line;
}

struct AnimCase {
    uint32_t flags;
    uint32_t tile;
    int drawn_tile;
};

// Counter 13 is binary 1101. Flag 8 replaces the low three tile bits with 5, flag 4 the low two
// with 1, and flag 8 wins when both are set. With flag 4, tile 0x126 keeps its bit 2 and becomes
// 0x125.
TEST_F(Render, AutoAnimationReplacesLowTileBits) {
    // The added 1 keeps the colour index off 0, which would be transparent and hide the tile
    // drawn.
    for (uint32_t t = 0x120; t < 0x128; ++t) sprite_tile(t, [t](int, int) { return (t & 7) + 1; });
    anim_counter = 13;
    const AnimCase cases[] = {
        {8, 0x120, 0x125}, {4, 0x120, 0x121}, {12, 0x120, 0x125}, {0, 0x122, 0x122}, {4, 0x126, 0x125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        sprite(0, 0, 100, 1);
        slot(0, 0, c.tile, 4, c.flags);
        EXPECT_EQ(draw(100)[3], colour(4, (c.drawn_tile & 7) + 1));
    }
}

TEST_F(Render, TileNumbersFoldIntoDecodedCount) {
    sprite_tile(5, [](int, int) { return 9; });
    // The numbers agree in their low nine bits and differ above them, including in bits 16-19, so
    // all of them must land on tile 5.
    const uint32_t numbers[] = {5, 0x205, 0x40005, 0xFFE05};
    for (uint32_t n : numbers) {
        SCOPED_TRACE(n);
        sprite(0, 0, 100, 1);
        slot(0, 0, n, 6);
        EXPECT_EQ(draw(100)[3], colour(6, 9));
    }
}

// Sprite 1 covers pixels 8-23 and overlaps the right half of sprite 0. Its ramp column 0 lets
// sprite 0 through at 8, column 1 covers it at 9, and column 15 falls on 23, beyond sprite 0.
TEST_F(Render, LaterSpritesDrawOverEarlierAndPalette255Colour15IsBackdrop) {
    sprite(0, 0, 100, 1);
    slot(0, 0, kSolid, 1);
    sprite(1, 8, 100, 1);
    slot(1, 0, kRamp, 255);
    auto row = draw(100);
    EXPECT_EQ(palette_at(row, 7), 1);
    EXPECT_EQ(row[8], colour(1, 1));   // ramp pixel 0 is transparent
    EXPECT_EQ(row[9], colour(255, 1));
    EXPECT_EQ(row[23], backdrop());    // ramp pixel 15 of palette 255
    palette_select_bank(1);
    row = draw(100);
    EXPECT_EQ(row[9], colour(255, 1, 1));
    EXPECT_EQ(row[23], backdrop(1));
}

// The sprite behind the fix layer fills pixels 0-15 on the visible lines with palette 9, so
// columns 0 and 1 show it through transparent or skipped fix tiles, while later columns show the
// backdrop.
class Fix : public Render {
protected:
    void SetUp() override {
        Render::SetUp();
        fix_tile(sysfix_tiles, 0x123, [](int, int k) { return k; });
        fix_tile(sysfix_tiles, 1, [](int r, int) { return r + 1; });
        // Tile 1 of each 4096-tile bank is a solid 4 + bank, so a drawn pixel's colour index tells
        // which bank was used.
        for (uint32_t bank = 0; bank < 4; ++bank)
            fix_tile(fix_tiles, bank << 12 | 1, [bank](int, int) { return 4 + bank; });
        // A sprite under the fix layer to show what is left untouched.
        sprite(0, 0, 0, 32);
        for (int s = 0; s < 32; ++s) slot(0, s, kSolid, 9);
    }
};

TEST_F(Fix, EntryGivesTileAndPaletteOverSprites) {
    fix(1, 5, 0xF123);
    auto row = draw(5 * 8 + 2);
    EXPECT_EQ(row[8], colour(9, 1));   // pixel 0 transparent over the sprite
    for (int k = 1; k < 8; ++k) EXPECT_EQ(row[8 + k], colour(15, k)) << k;
    EXPECT_EQ(row[7], colour(9, 1));
    EXPECT_EQ(row[16], backdrop());

    fix(39, 29, 0x2001);
    EXPECT_EQ(draw(29 * 8 + 7)[319], colour(2, 8));
    EXPECT_EQ(draw(29 * 8 + 7)[312], colour(2, 8));
    EXPECT_EQ(draw(29 * 8 + 7)[311], backdrop());
}

TEST_F(Fix, CartridgeTilesAtOrAboveCountAreSkipped) {
    video_select_fix(0);
    // The count is compared with the tile number, without the palette bits of the entry, so 0x1001
    // draws tile 1 in palette 1. Once the count drops to 1, tile 1 is no longer below it and the
    // sprite shows instead.
    fix_tile_count = 0x1001;
    fix(0, 4, 0x1001);
    fix(1, 4, 0x1000 | 0x0FFF);   // tile 0xFFF exists but is blank
    fix_tile(fix_tiles, 0xFFF, [](int, int) { return 0; });
    auto row = draw(32);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[x], colour(1, 4)) << x;
    for (int x = 8; x < 16; ++x) EXPECT_EQ(row[x], colour(9, 1)) << x;

    fix(0, 4, 0x2001);
    EXPECT_EQ(draw(32)[0], colour(2, 4));
    fix_tile_count = 1;
    EXPECT_EQ(draw(32)[0], colour(9, 1));
}

struct BankCase {
    const char* name;
    uint32_t type;
    uint32_t source;
    std::vector<std::pair<uint32_t, uint16_t>> words;   // fix bank area
    int column, tile_row;
    int bank;   // of the tile drawn, -1 for the unbanked tile
};

// The two bits read are inverted to give the bank: 0 gives 3, 1 gives 2 and 2 gives 1. Zeroed
// words therefore select bank 3 under either scheme. In scheme 2 a word serves six columns, the
// leftmost in bits 10-11, so column 7 uses bits 8-9 of the same word as column 6.
TEST_F(Fix, BankSchemes) {
    const BankCase cases[] = {
        {"scheme 1 without markers", 1, 0, {}, 0, 2, 3},
        {"scheme 1 without markers, last row", 1, 0, {}, 39, 29, 3},
        {"scheme 1 marker at k 0", 1, 0, {{0x7500, 0x0200}, {0x7580, 0xFF01}}, 5, 10, 2},
        {"scheme 1 marker at k 4, early row", 1, 0, {{0x7504, 0x0200}, {0x7584, 0xFF02}}, 5, 3, 3},
        {"scheme 1 marker at k 4, later row", 1, 0, {{0x7504, 0x0200}, {0x7584, 0xFF02}}, 5, 4, 1},
        {"scheme 1 marker needs 0xFF high byte", 1, 0, {{0x7500, 0x0200}, {0x7580, 0xFE01}}, 5, 10, 3},
        {"scheme 1 ignored for system tiles", 1, 1, {}, 0, 2, -1},
        {"scheme 2 column 7 row 5 reads 0x7524 bits 8-9", 2, 0, {{0x7524, 0x0100}}, 7, 5, 2},
        {"scheme 2 column 6 row 5 reads bits 10-11", 2, 0, {{0x7524, 0x0100}}, 6, 5, 3},
        {"scheme 2 column 11 row 5 reads bits 0-1", 2, 0, {{0x7524, 0x0002}}, 11, 5, 1},
        {"scheme 2 column 39 row 2 reads 0x75C1 bits 4-5", 2, 0, {{0x75C1, 0x0010}}, 39, 2, 2},
        {"no scheme", 0, 0, {{0x7524, 0x0100}}, 7, 5, 0},
    };
    // Index 12 lies outside the 4-7 of the cartridge banks, so a system tile cannot be mistaken
    // for a banked one.
    fix_tile(sysfix_tiles, 1, [](int, int) { return 12; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the bank words are cleared, so that markers of one case do not reach the next. The
        // fixture's sprite has to stay in the video RAM.
        for (uint32_t w = 0x7500; w < 0x7600; ++w) vram[w] = 0;
        for (auto [addr, value] : c.words) vram[addr] = value;
        fix_bank_type = c.type;
        fix_banking = c.type ? 1 : 0;
        video_select_fix(c.source);
        fix(c.column, c.tile_row, 0x1001);
        auto row = draw(c.tile_row * 8 + 3);
        EXPECT_EQ(row[c.column * 8 + 2], colour(1, c.bank < 0 ? 12 : 4 + c.bank));
        fix(c.column, c.tile_row, 0);
    }
}

TEST_F(Fix, BankingOffWithLargeTypeButSmallRomAddsNothing) {
    fix_bank_type = 1;
    fix_banking = 0;
    video_select_fix(0);
    fix(2, 6, 0x3001);
    EXPECT_EQ(draw(50)[17], colour(3, 4));
}

}  // namespace
