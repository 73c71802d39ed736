// The chip adapter: the V ROM images as one sample address space behind
// the chip's external-read hook, and the output mix.
#include "sound/neogeo_ym.h"
#include "sound/ym2610/ymfm_interface.h"
#include "tests/sound/sound_fixture.h"

namespace {

TEST_F(SoundTest, VRomsFormOneSampleSpace) {
    std::vector<uint8_t> v1 = patterned_rom(0x400000, 1), v2 = patterned_rom(0x400000, 2);
    // Known bytes sit on both sides of the seam at 0x400000 and at the very end, so a lookup that
    // is off by one at an image border reads the wrong value.
    v1.back() = 0x5A;
    v2.front() = 0xC3;
    v2.back() = 0x3C;
    const uint8_t* images[] = {v1.data(), v2.data()};
    const size_t sizes[] = {v1.size(), v2.size()};
    boot(images, sizes, 2);
    struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {{0, v1[0]},        {0x3FFFFF, 0x5A}, {0x400000, 0xC3},
                 {0x400123, v2[0x123]}, {0x7FFFFF, 0x3C}, {0x800000, 0}, {0xFFFFFF, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ym_sample_read(ymfm::ACCESS_ADPCM_A, c.address), c.value) << std::hex << c.address;
        EXPECT_EQ(ym_sample_read(ymfm::ACCESS_ADPCM_B, c.address), c.value) << std::hex << c.address;
    }
    // Address 0x123 lies inside the first image, so the 0 comes from the access type and not from
    // the address.
    EXPECT_EQ(ym_sample_read(ymfm::ACCESS_IO, 0x123), 0);
    EXPECT_EQ(ym_sample_read(ymfm::ACCESS_PCM, 0x123), 0);
}

TEST_F(SoundTest, OnlyTheFirstEightImagesAreUsed) {
    std::vector<std::vector<uint8_t>> v;
    std::vector<const uint8_t*> images;
    std::vector<size_t> sizes;
    // Image i is filled with i + 1, so a value read back tells which image it came from.
    for (int i = 0; i < 9; ++i) v.emplace_back(16, static_cast<uint8_t>(i + 1));
    for (auto& img : v) {
        images.push_back(img.data());
        sizes.push_back(img.size());
    }
    boot(images.data(), sizes.data(), 9);
    // 7 * 16 + 15 = 127 is the last byte of the eighth image; 128 would be the first of the ninth,
    // which reads as 0 and not 9.
    EXPECT_EQ(ym_sample_read(ymfm::ACCESS_ADPCM_A, 7 * 16 + 15), 8);
    EXPECT_EQ(ym_sample_read(ymfm::ACCESS_ADPCM_A, 8 * 16), 0);
    // Three images end at byte 48, where the earlier set held a 4.
    boot(images.data(), sizes.data(), 3);  // a later init replaces the set
    EXPECT_EQ(ym_sample_read(ymfm::ACCESS_ADPCM_A, 2 * 16), 3);
    EXPECT_EQ(ym_sample_read(ymfm::ACCESS_ADPCM_A, 3 * 16), 0);
}

TEST(SoundMix, SumsClampTo16Bits) {
    // The clamp applies to the sum: 30000 + 5000 = 35000 becomes 32767, while -32768 + 32764 = -4
    // passes unchanged.
    struct {
        int32_t fm, ssg;
        int16_t out;
    } cases[] = {{40000, 0, 32767},   {-40000, 0, -32768}, {30000, 5000, 32767}, {-32768, 32764, -4},
                 {100, 200, 300},     {32767, 32764, 32767}, {0, 0, 0},          {-20000, -20000, -32768}};
    for (const auto& c : cases) EXPECT_EQ(ym_mix(c.fm, c.ssg), c.out) << c.fm << " + " << c.ssg;
}

// The chip's SSG comes out on both sides; its FM only where panned.
TEST_F(SoundTest, GenerateMixesTheSsgIntoBothSides) {
    // The unequal sides make any checked frame that is left unwritten fail the left-equals-right
    // test.
    std::vector<StereoFrame> out(64, StereoFrame{123, 456});
    // Port 0 selects a register and port 1 writes it. 0x3F in register 7 turns off tone and noise
    // on all three SSG channels, which leaves a steady level set by the volume, here 0x0C for
    // channel B in register 9.
    ym_write(0, 0x07);
    ym_write(1, 0x3F);
    ym_write(0, 0x09);
    ym_write(1, 0x0C);
    ym_generate(out.data(), out.size());
    for (size_t i = 8; i < out.size(); ++i) {
        EXPECT_GT(out[i].left, 0) << i;
        EXPECT_EQ(out[i].left, out[i].right) << i;
    }
}

}  // namespace
