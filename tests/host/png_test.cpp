// PNG writer: checksums, the zlib stream's stored blocks, and real decoding
// of what it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/output.h"
#include "temp_dir.h"

namespace {

// Exercises png_write and its two checksum helpers from several independent sides. Files are
// written to a temporary directory, read back as bytes and split into chunks, and the zlib stream
// inside the image chunk is walked block by block. The zlib library serves as reference for the
// checksums, and libpng decodes the larger pictures so that their pixels can be compared with the
// source. The parsing helpers record expectation failures and return what they have, so callers
// assert the chunk count before indexing.
std::string temp_dir() { return make_temp_dir(); }

// A file that cannot be opened yields an empty vector, so the failure shows in the caller's size
// checks.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a big-endian number from four readable bytes. Widening to uint32_t before the shift keeps
// a top byte of 0x80 or more out of the sign bit of an int.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The length field is not kept because data.size() equals it; crc is the value stored in the file,
// not yet verified.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    uint32_t crc;
};

// Splits a PNG file into its chunks; fails the test on a malformed layout.
std::vector<Chunk> parse_chunks(const std::vector<uint8_t>& file) {
    static const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> chunks;
    EXPECT_GE(file.size(), 8u);
    if (file.size() < 8) return chunks;
    EXPECT_TRUE(std::equal(signature, signature + 8, file.begin()));
    size_t pos = 8;
    // Twelve bytes is the smallest chunk: length, type and CRC at four bytes each, with no data.
    while (pos + 12 <= file.size()) {
        uint32_t len = be32(&file[pos]);
        EXPECT_LE(pos + 12 + len, file.size());
        // EXPECT_LE only records the failure, so this break is what keeps the copies below inside
        // the file.
        if (pos + 12 + len > file.size()) break;
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        c.data.assign(file.begin() + static_cast<long>(pos + 8), file.begin() + static_cast<long>(pos + 8 + len));
        c.crc = be32(&file[pos + 8 + len]);
        chunks.push_back(std::move(c));
        pos += 12 + len;
    }
    // Catches trailing bytes too few to form a chunk, as well as a chunk cut short above.
    EXPECT_EQ(pos, file.size());
    return chunks;
}

// Lengths of the stored blocks in a zlib stream, checking each header.
std::vector<size_t> stored_blocks(const std::vector<uint8_t>& z) {
    std::vector<size_t> lengths;
    EXPECT_GE(z.size(), 6u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    size_t pos = 2;
    for (;;) {
        EXPECT_LE(pos + 5, z.size());
        if (pos + 5 > z.size()) break;
        const uint8_t head = z[pos];
        // Stored block lengths are little-endian, unlike the chunk fields that be32 reads.
        const size_t len = z[pos + 1] | (z[pos + 2] << 8);
        const size_t nlen = z[pos + 3] | (z[pos + 4] << 8);
        EXPECT_EQ(head & 0xFE, 0) << "stored block type expected";
        // The second length is the complement of the first: 4 is paired with 0xFFFB, stored as FB
        // FF.
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        lengths.push_back(len);
        // A length that runs past the end is caught by the bounds check of the next round or,
        // after a final block, by the Adler-32 position check.
        pos += 5 + len;
        if (head & 1) break;
    }
    EXPECT_EQ(pos + 4, z.size()) << "Adler-32 must follow the final block";
    return lengths;
}

// Decodes with libpng into 8-bit RGB rows; empty on failure.
std::vector<uint8_t> decode_rgb(const std::string& path, unsigned* width, unsigned* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from the format: three
    // bytes per pixel here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return rgb;
}

}  // namespace

TEST(Crc32, KnownValuesAndChaining) {
    EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, "IEND", 4), 0xAE426082u);
    EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);

    std::vector<uint8_t> data(100000);
    uint32_t seed = 12345;
    for (auto& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    const uint32_t whole = crc32_update(0, data.data(), data.size());
    EXPECT_EQ(whole, ::crc32(0, data.data(), static_cast<uInt>(data.size())));
    // Feeding the first result into a second call must equal one pass, with the split at an uneven
    // offset.
    EXPECT_EQ(crc32_update(crc32_update(0, data.data(), 777), data.data() + 777, data.size() - 777), whole);
}

TEST(Adler32, MatchesZlibAcrossOverflowRuns) {
    // All 0xFF bytes make the sums grow fastest, so a missed modulo shows.
    std::vector<uint8_t> ones(200000, 0xFF);
    EXPECT_EQ(adler32_update(1, ones.data(), ones.size()), ::adler32(1, ones.data(), static_cast<uInt>(ones.size())));
    const uint8_t pixel[4] = {0x00, 0x11, 0x22, 0x33};
    EXPECT_EQ(adler32_update(1, pixel, 4), 0x00AE0067u);
    // The second call starts from sums that are already large. Since the bytes are all equal,
    // rereading from the start of the buffer still matches one run of 11,000.
    EXPECT_EQ(adler32_update(adler32_update(1, ones.data(), 5000), ones.data(), 6000),
              ::adler32(1, ones.data(), 11000));
}

TEST(PngWrite, OnePixelFileIsExact) {
    const std::string path = temp_dir() + "/one.png";
    const uint32_t pixel = 0xFF112233;
    ASSERT_EQ(png_write(path.c_str(), &pixel, 1, 1), 0);
    const auto file = read_file(path);
    const auto chunks = parse_chunks(file);
    ASSERT_EQ(chunks.size(), 3u);

    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width 1 and height 1, then bit depth 8, colour type 2 (RGB), and zero for compression,
    // filter and interlace.
    const std::vector<uint8_t> ihdr = {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};
    EXPECT_EQ(chunks[0].data, ihdr);

    EXPECT_EQ(chunks[1].type, "IDAT");
    // Two zlib header bytes, a final stored block of length 4, filter byte 0 with the pixel's RGB,
    // then Adler-32. From 1, the low sum runs 1, 18, 52, 103 (0x67) and the high sum 1, 19, 71,
    // 174 (0xAE).
    const std::vector<uint8_t> idat = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF,
                                       0x00, 0x11, 0x22, 0x33, 0x00, 0xAE, 0x00, 0x67};
    EXPECT_EQ(chunks[1].data, idat);

    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    EXPECT_EQ(chunks[2].crc, 0xAE426082u);

    for (const auto& c : chunks) {
        // The chunk CRC covers type and data but not the length field.
        uint32_t crc = ::crc32(0, reinterpret_cast<const Bytef*>(c.type.data()), 4);
        // zlib resets on a null buffer, which an empty vector may hand over.
        if (!c.data.empty()) crc = ::crc32(crc, c.data.data(), static_cast<uInt>(c.data.size()));
        EXPECT_EQ(c.crc, crc) << c.type;
    }
    // Signature, IHDR with 13 data bytes, IDAT with 15, and the empty IEND, each chunk adding 12
    // bytes of framing: 72 in all.
    EXPECT_EQ(file.size(), 8u + 25 + 27 + 12);
}

// Image data of height x (3 x width + 1) bytes around the 65,535-byte limit
// of a stored block, and the real screen size.
struct BlockCase {
    int width, height;
    // Expected block lengths in stream order. For 320x224 the data is 224 x 961 = 215,264 bytes,
    // which is three full blocks and 18,659 left over.
    std::vector<size_t> blocks;
};

TEST(PngWrite, StoredBlocksSplitAtTheLimitAndDecode) {
    const BlockCase cases[] = {
        {28, 771, {65535}},                     // exactly 65,535 bytes
        {85, 256, {65535, 1}},                  // 65,536 bytes
        {320, 224, {65535, 65535, 65535, 18659}},
    };
    const std::string dir = temp_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height);
        // Each channel follows its own formula, so swapped channels or shifted rows change the
        // decoded values.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels[static_cast<size_t>(y) * c.width + x] =
                    0xFF000000u | (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 |
                    (static_cast<uint32_t>(y * 3) & 0xFF) << 8 | (static_cast<uint32_t>(x ^ y) & 0xFF);
        const std::string path = dir + "/blocks.png";
        ASSERT_EQ(png_write(path.c_str(), pixels.data(), c.width, c.height), 0);

        const auto chunks = parse_chunks(read_file(path));
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(stored_blocks(chunks[1].data), c.blocks);

        unsigned w = 0, h = 0;
        const auto rgb = decode_rgb(path, &w, &h);
        ASSERT_FALSE(rgb.empty()) << "libpng rejected the file";
        ASSERT_EQ(w, static_cast<unsigned>(c.width));
        ASSERT_EQ(h, static_cast<unsigned>(c.height));
        // Mismatches are counted so that a broken picture gives one failure instead of one per
        // pixel.
        size_t mismatches = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = pixels[i];
            if (rgb[3 * i] != ((p >> 16) & 0xFF) || rgb[3 * i + 1] != ((p >> 8) & 0xFF) ||
                rgb[3 * i + 2] != (p & 0xFF))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(PngWrite, ScreenshotSizesAndAlphaDropped) {
    // Alpha varies per pixel but must not reach the file: colour type 2.
    std::vector<uint32_t> pixels(320 * 224);
    // The multiplication wraps at 32 bits and spreads the index over all four bytes, alpha
    // included.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    const std::string path = temp_dir() + "/screen.png";
    ASSERT_EQ(png_write(path.c_str(), pixels.data(), 320, 224), 0);
    const auto file = read_file(path);
    // The 215,290 bytes of IDAT data are 215,264 of image, 4 x 5 of block headers, 2 of zlib
    // header and 4 of Adler-32. Signature, IHDR, IDAT framing and IEND add 8 + 25 + 12 + 12.
    EXPECT_EQ(file.size(), 215347u);
    const auto chunks = parse_chunks(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].data.size(), 215290u);

    unsigned w = 0, h = 0;
    const auto rgb = decode_rgb(path, &w, &h);
    // Also stops the test when decoding failed and returned an empty vector, before the indexing
    // below.
    ASSERT_EQ(rgb.size(), 320u * 224 * 3);
    // The first two pixels, both sides of the first row boundary, and the last pixel of the
    // picture (320 x 224 - 1).
    for (size_t i : {size_t{0}, size_t{1}, size_t{319}, size_t{320}, size_t{71679}}) {
        EXPECT_EQ(rgb[3 * i], (pixels[i] >> 16) & 0xFF) << i;
        EXPECT_EQ(rgb[3 * i + 1], (pixels[i] >> 8) & 0xFF) << i;
        EXPECT_EQ(rgb[3 * i + 2], pixels[i] & 0xFF) << i;
    }
}

TEST(PngWrite, Failures) {
    const uint32_t pixel = 0;
    EXPECT_EQ(png_write("/nonexistent-dir/x.png", &pixel, 1, 1), -1);
    // A device that refuses every write: the file opens, the data is lost.
    EXPECT_EQ(png_write("/dev/full", &pixel, 1, 1), -1);
    const std::string path = temp_dir() + "/empty.png";
    // A picture with no rows or no columns must be reported as a failure, even though the path is
    // writable.
    EXPECT_EQ(png_write(path.c_str(), &pixel, 1, 0), -1);
    EXPECT_EQ(png_write(path.c_str(), &pixel, 0, 1), -1);
}
