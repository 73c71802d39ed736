// Generator outputs of our ROM set: the zoom table's shape, the ADPCM
// encoders against the chip's decoders, and the tiles decoded the way the
// video hardware reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testroms/demo/layout.h"
#include "testroms/gen/adpcm.h"
#include "testroms/gen/fixrom.h"
#include "testroms/gen/font.h"
#include "testroms/gen/sprites.h"
#include "testroms/gen/tiles.h"
#include "testroms/gen/vrom.h"
#include "testroms/gen/wave.h"
#include "testroms/gen/zoom.h"

namespace {

TEST(ZoomTable, EachZoomDrawsAllSixteenTilesInZPlusOneLinesEvenly) {
    std::vector<uint8_t> t = zoom_table_build();
    ASSERT_EQ(t.size(), 65536u);
    for (int z = 0; z < 256; ++z) {
        int lines_per_slot[16] = {};
        int prev = -1;
        for (int u = 0; u <= z; ++u) {
            int src = t[z * 256 + u];
            EXPECT_GT(src, prev) << "z " << z << " line " << u;  // never repeats or goes back
            prev = src;
            lines_per_slot[src >> 4]++;
        }
        // Evenly: the first and last line fall within one share of the ends.
        int share = 256 / (z + 1) + 1;
        EXPECT_LT(t[z * 256], share) << z;
        EXPECT_GE(t[z * 256 + z], 255 - share) << z;
        if (z >= 15) {
            int lo = 256, hi = 0;
            for (int s = 0; s < 16; ++s) {
                lo = std::min(lo, lines_per_slot[s]);
                hi = std::max(hi, lines_per_slot[s]);
            }
            EXPECT_LE(hi - lo, 1) << "slots unevenly used at zoom " << z;
        }
        for (int u = z + 1; u < 256; ++u) ASSERT_EQ(t[z * 256 + u], 0xFF) << z << " " << u;
    }
    for (int u = 0; u < 256; ++u) EXPECT_EQ(t[255 * 256 + u], u);  // full size is the identity
    EXPECT_EQ(t[0], 0x80);  // a one-line sprite shows its middle line: slot 8, row 0
}

double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
    double sig = 0, err = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        sig += double(ref[i]) * ref[i];
        double e = double(ref[i]) - got[i];
        err += e * e;
    }
    return 10 * std::log10(sig / (err + 1e-9));
}

std::vector<int16_t> test_tone() {
    std::vector<int16_t> v(8000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(20000 * std::sin(i * 0.11) * std::exp(-double(i) / 6000) + 6000 * std::sin(i * 0.73));
    return v;
}

TEST(Adpcm, EncodersRoundTripThroughTheChipDecoders) {
    struct Case {
        const char* name;
        std::vector<int16_t> pcm;
        bool b;
        double min_snr;
    };
    const Case cases[] = {
        {"tone A", test_tone(), false, 18.0}, {"tone B", test_tone(), true, 18.0},
        {"kick A", wave_kick(), false, 14.0}, {"choir B", wave_choir(), true, 14.0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> enc = c.b ? adpcmb_encode(c.pcm) : adpcma_encode(c.pcm);
        ASSERT_EQ(enc.size(), (c.pcm.size() + 1) / 2) << c.name;
        std::vector<int16_t> dec = c.b ? adpcmb_decode(enc) : adpcma_decode(enc);
        ASSERT_GE(dec.size(), c.pcm.size());
        dec.resize(c.pcm.size());
        EXPECT_GT(snr_db(c.pcm, dec), c.min_snr) << c.name;
    }
}

TEST(Adpcm, DecodersFollowTheChipArithmetic) {
    // ADPCM-A from reset: step 16; nibble 7 adds (15 * 16) / 8 = 30 and
    // moves the step index to 9 (step 37); nibble 0xF then subtracts
    // (15 * 37) / 8 = 69. Outputs are the 12-bit values times 16.
    std::vector<int16_t> a = adpcma_decode({0x7F});
    EXPECT_EQ(a[0], 30 * 16);
    EXPECT_EQ(a[1], (30 - 69) * 16);
    // The 12-bit accumulator wraps instead of saturating.
    std::vector<uint8_t> up(40, 0x77);
    std::vector<int16_t> w = adpcma_decode(up);
    bool wrapped = false;
    for (size_t i = 1; i < w.size(); ++i)
        if (w[i] < w[i - 1]) wrapped = true;
    EXPECT_TRUE(wrapped);
    // ADPCM-B from reset: step 127; nibble 7 adds (15 * 127) / 8 = 238,
    // step becomes 127 * 153 / 64 = 303; it saturates at 32767.
    std::vector<int16_t> b = adpcmb_decode({0x70});
    EXPECT_EQ(b[0], 238);
    EXPECT_EQ(b[1], 238 + 303 / 8);
    std::vector<int16_t> s = adpcmb_decode(std::vector<uint8_t>(64, 0x77));
    EXPECT_EQ(s.back(), 32767);
}

TEST(Tiles, DecodeTheWayTheVideoHardwareReadsThem) {
    uint8_t fix[32] = {};
    for (int r = 0; r < 8; ++r) fix[16 + r] = 0x21;
    uint8_t px[64];
    fix_decode(fix, px);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(px[r * 8], 1);
        EXPECT_EQ(px[r * 8 + 1], 2);
        for (int k = 2; k < 8; ++k) EXPECT_EQ(px[r * 8 + k], 0);
    }
    uint8_t back[32];
    fix_encode(px, back);
    EXPECT_EQ(0, std::memcmp(back, fix, 32));

    // Sprite planes: bytes 64..67 of row 0 hold pixels 0-7; values 1, 4, 2, 8.
    const uint8_t expect[4] = {1, 4, 2, 8};
    for (int b = 0; b < 4; ++b) {
        uint8_t spr[128] = {};
        spr[64 + b] = 0x01;
        uint8_t sp[256];
        sprite_decode(spr, sp);
        EXPECT_EQ(sp[0], expect[b]);
        uint8_t re[128];
        sprite_encode(sp, re);
        EXPECT_EQ(0, std::memcmp(re, spr, 128));
    }
    uint8_t spr[128] = {};
    spr[0] = 0x80;  // bytes 0..3 hold pixels 8-15
    uint8_t sp[256];
    sprite_decode(spr, sp);
    EXPECT_EQ(sp[15], 1);
}

TEST(FixRoms, FontTilesDecodeToTheirGlyphs) {
    const std::vector<uint8_t> roms[2] = {fixrom_system(), fixrom_cartridge()};
    const int top_ink[2] = {1, 3};  // system: ink 1, shadow 2; cartridge: ink 1-3, shadow 4
    for (int r = 0; r < 2; ++r) {
        const auto& rom = roms[r];
        ASSERT_EQ(rom.size(), 131072u);
        for (const char* s = "AZ09:?"; *s; ++s) {
            uint8_t px[64];
            fixrom_tile(rom, *s, px);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 5; ++x) {
                    bool ink = px[y * 8 + x + 1] >= 1 && px[y * 8 + x + 1] <= top_ink[r];
                    EXPECT_EQ(ink, font_pixel(*s, x, y)) << *s << " " << x << "," << y;
                }
        }
        uint8_t blank[64];
        fixrom_tile(rom, ' ', blank);
        for (uint8_t p : blank) EXPECT_EQ(p, 0);
        uint8_t corner[64];
        fixrom_tile(rom, FIX_FRAME, corner);
        int inked = 0;
        for (uint8_t p : corner) inked += p != 0;
        EXPECT_GT(inked, 4);
    }
    // Every printable character has a glyph distinct from its neighbours.
    for (char c = '!'; c < '~'; ++c) {
        uint8_t a[7], b[7];
        ASSERT_TRUE(font_glyph(c, a)) << c;
        ASSERT_TRUE(font_glyph(static_cast<char>(c + 1), b));
        EXPECT_NE(0, std::memcmp(a, b, 7)) << c;
    }
}

TEST(Sprites, TilesHoldTheirPictures) {
    std::vector<uint8_t> region = sprites_region();
    ASSERT_EQ(region.size(), size_t(SPR_TILE_COUNT) * 128);
    auto count = [&](int tile) {
        uint8_t px[256];
        sprites_tile(region, tile, px);
        int n = 0;
        for (uint8_t p : px) n += p != 0;
        return n;
    };
    EXPECT_EQ(count(SPR_BLANK), 0);
    for (int t = 0; t < 4; ++t) EXPECT_GT(count(SPR_SHIP + t), 20) << t;
    EXPECT_GT(count(SPR_BIGFONT + 4 * ('A' - 'A')), 50);
    // Animation frames differ from each other.
    uint8_t f0[256], f4[256];
    sprites_tile(region, SPR_STAR, f0);
    sprites_tile(region, SPR_STAR + 4, f4);
    EXPECT_NE(0, std::memcmp(f0, f4, 256));
    // Landscape: top tile of a column mostly sky, bottom tile solid ground.
    EXPECT_EQ(count(SPR_MOUNTAIN + 15), 256);
    EXPECT_EQ(count(SPR_HILLS + 0), 0);
    std::vector<uint8_t> c1, c2;
    crom_split(region, c1, c2);
    EXPECT_EQ(c1[1], region[2]);
    EXPECT_EQ(c2[1], region[3]);
}

TEST(Vrom, SamplesLieWhereTheLayoutSays) {
    std::vector<VromSample> samples;
    std::vector<uint8_t> rom = vrom_build(samples);
    ASSERT_EQ(rom.size(), size_t(V_ROM_SIZE));
    ASSERT_EQ(samples.size(), 5u);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_GE(samples[i].end_unit, samples[i].start_unit);
        if (i + 1 < samples.size()) {
            EXPECT_LT(samples[i].end_unit, samples[i + 1].start_unit) << samples[i].name;
        }
    }
    // Decoding the stored kick gives the waveform back.
    std::vector<uint8_t> kick(rom.begin() + V_KICK * V_UNIT, rom.begin() + (samples[0].end_unit + 1) * V_UNIT);
    std::vector<int16_t> dec = adpcma_decode(kick);
    std::vector<int16_t> ref = wave_kick();
    dec.resize(ref.size());
    EXPECT_GT(snr_db(ref, dec), 14.0);
    std::string inc = vrom_include(samples);
    EXPECT_NE(inc.find("CHOIR_END: equ 0x"), std::string::npos);
}

}  // namespace
