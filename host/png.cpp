// PNG screenshots without a compression library: stored deflate blocks in a
// zlib stream, with the CRC-32 and Adler-32 checksums the format requires.
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/output.h"
#include "host/replace_file.h"

namespace {

// Reflected CRC-32 table; built at compile time so the first checksum in a
// run costs nothing extra and the table can never be half-built.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

// Deflate's stored blocks carry a 16-bit length.
constexpr size_t kStoredBlockMax = 65535;

void put_be32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32_update(uint32_t adler, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    // 5,552 bytes is the longest run whose sums cannot overflow 32 bits
    // before the modulo, so the division happens once per run, not per byte.
    while (length > 0) {
        size_t run = length < 5552 ? length : 5552;
        length -= run;
        while (run--) {
            a += *bytes++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

void png_write_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    std::memcpy(head + 4, type, 4);
    fwrite(head, 1, sizeof head, file);
    if (length != 0) fwrite(data, 1, length, file);
    uint8_t tail[4];
    put_be32(tail, crc32_update(crc32_update(0, type, 4), data, length));
    fwrite(tail, 1, sizeof tail, file);
}

int png_write(const char* path, const uint32_t* pixels, int width, int height) {
    // A PNG of no rows or columns is invalid, and it would also leave the
    // zlib stream without its final block.
    if (width <= 0 || height <= 0) {
        errno = ERANGE;
        return -1;
    }
    const size_t row_bytes = 3 * static_cast<size_t>(width) + 1;
    const size_t size = static_cast<size_t>(height) * row_bytes;
    const size_t blocks = (size + kStoredBlockMax - 1) / kStoredBlockMax;
    // The IDAT length field is 32 bits.
    if (size + 5 * blocks + 6 > UINT32_MAX) {
        errno = ERANGE;
        return -1;
    }

    // Written beside the target and renamed over it when complete: a
    // failed screenshot leaves no partial PNG and keeps an older one whole.
    ReplaceFile target;
    if (replace_begin(&target, path) != 0) return -1;
    FILE* file = fdopen(target.fd, "wb");
    if (!file) {
        const int error = errno;
        replace_abandon(&target);
        errno = error;
        return -1;
    }

    static const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    fwrite(signature, 1, sizeof signature, file);
    uint8_t ihdr[13];
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;    // bit depth
    ihdr[9] = 2;    // truecolour, no alpha
    ihdr[10] = 0;   // deflate
    ihdr[11] = 0;   // adaptive filtering (every row uses filter 0)
    ihdr[12] = 0;   // no interlace
    png_write_chunk(file, "IHDR", ihdr, sizeof ihdr);

    uint8_t* image = static_cast<uint8_t*>(malloc(size));
    uint8_t* zlib = static_cast<uint8_t*>(malloc(size + 5 * blocks + 6));
    if (!image || !zlib) {
        free(image);
        free(zlib);
        replace_abandon(&target, file);
        errno = ENOMEM;
        return -1;
    }

    uint8_t* out = image;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        *out++ = 0;   // filter: none
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            *out++ = static_cast<uint8_t>(p >> 16);
            *out++ = static_cast<uint8_t>(p >> 8);
            *out++ = static_cast<uint8_t>(p);
        }
    }

    uint8_t* z = zlib;
    *z++ = 0x78;   // deflate, 32 KB window
    *z++ = 0x01;   // no preset dictionary, fastest level; check bits make 0x7801 % 31 == 0
    uint32_t adler = 1;
    for (size_t offset = 0; offset < size; offset += kStoredBlockMax) {
        const size_t len = size - offset < kStoredBlockMax ? size - offset : kStoredBlockMax;
        const bool final = offset + len == size;
        *z++ = final ? 1 : 0;
        *z++ = static_cast<uint8_t>(len);
        *z++ = static_cast<uint8_t>(len >> 8);
        *z++ = static_cast<uint8_t>(~len);
        *z++ = static_cast<uint8_t>(~len >> 8);
        std::memcpy(z, image + offset, len);
        z += len;
        adler = adler32_update(adler, image + offset, len);
    }
    put_be32(z, adler);
    z += 4;

    png_write_chunk(file, "IDAT", zlib, static_cast<uint32_t>(z - zlib));
    png_write_chunk(file, "IEND", nullptr, 0);
    free(image);
    free(zlib);

    // A full disk must not pass for a written screenshot. A write that
    // failed left its reason in errno, which nothing since has changed.
    const int write_error = ferror(file) ? errno : 0;
    if (replace_commit(&target, file) == 0) return 0;
    if (write_error) errno = write_error;
    return -1;
}
