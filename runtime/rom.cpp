#include "runtime/rom.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/regular_file.h"

namespace {

// A ROM file opened for reading, with its size taken before anything is
// read, so that no size check has to read the file first.
struct RomFile {
    char path[PATH_MAX];
    int fd = -1;
    uint64_t size = 0;
};

// Opens dir/name when it is a regular file (see host/regular_file.h). A
// path the system could not open is refused whole: a shortened one would
// be "cannot open" under a wrong name, or open another file.
bool rom_open(const char* dir, const char* name, RomFile* file) {
    const int n = std::snprintf(file->path, sizeof file->path, "%s/%s", dir, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof file->path) {
        std::fprintf(stderr, "error: path too long (%d bytes, at most %d): %s/%s\n", n, PATH_MAX - 1, dir, name);
        return false;
    }
    file->fd = regular_file_open(file->path, &file->size);
    return file->fd >= 0;
}

void rom_close(RomFile* file) {
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
}

// length bytes from offset; false, after a line saying why, on a read error
// or a file that ends before the size the file system gave (a file cut
// short while it was read, or a sysfs file that reports a page and holds a
// line).
bool read_at(const RomFile& file, uint8_t* out, uint64_t length, uint64_t offset) {
    const uint64_t end = offset + length;
    while (length > 0) {
        const ssize_t n = pread(file.fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "error: cannot read %s: %s\n", file.path, std::strerror(errno));
            return false;
        }
        if (n == 0) {
            std::fprintf(stderr, "error: cannot read %s: the file ended at byte %llu of %llu\n", file.path,
                         static_cast<unsigned long long>(offset), static_cast<unsigned long long>(end));
            return false;
        }
        out += n;
        length -= static_cast<uint64_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// The first length bytes of an open file in a new buffer (one byte more, so
// that an empty file still gets one), or null after a line saying why.
uint8_t* read_image(const RomFile& file, uint64_t length) {
    if (length >= SIZE_MAX) return nullptr;
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!buffer) {
        std::fprintf(stderr, "error: out of memory loading %s\n", file.path);
        return nullptr;
    }
    if (!read_at(file, buffer, length, 0)) {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace

uint8_t* rom_load_file(const char* dir, const char* name, size_t* out_size) {
    return rom_load_head(dir, name, SIZE_MAX, out_size);
}

uint8_t* rom_load_head(const char* dir, const char* name, size_t limit, size_t* out_size) {
    RomFile file;
    if (!rom_open(dir, name, &file)) return nullptr;
    const uint64_t length = file.size < limit ? file.size : limit;
    uint8_t* image = read_image(file, length);
    rom_close(&file);
    if (image) *out_size = static_cast<size_t>(length);
    return image;
}

size_t rom_fix_space(uint32_t fix_bank_type) {
    return fix_bank_type != 0 ? kFixBankedSpaceBytes : kFixSpaceBytes;
}

int rom_load_samples(const char* dir, const GameDesc* game, uint8_t* images[8], size_t sizes[8]) {
    int count = 0;
    size_t left = kSampleSpaceBytes;
    for (const char* name : game->vrom_files) {
        if (!name || count == 8) break;
        // A file past the end of the address space is still opened, so that
        // a missing one is reported; it keeps no bytes.
        uint8_t* image = rom_load_head(dir, name, left, &sizes[count]);
        if (!image) {
            for (int i = 0; i < count; ++i) std::free(images[i]);
            return -1;
        }
        images[count++] = image;
        left -= sizes[count - 1];
    }
    return count;
}

void swap_bytes16(uint8_t* buffer, size_t length) {
    for (size_t j = 0; j + 1 < length; j += 2) {
        uint8_t t = buffer[j];
        buffer[j] = buffer[j + 1];
        buffer[j + 1] = t;
    }
}

uint8_t* rom_load_region(const char* dir, const GameDesc* game) {
    auto* region = static_cast<uint8_t*>(std::calloc(game->prom_size ? game->prom_size : 1, 1));
    if (!region) {
        std::fprintf(stderr, "error: out of memory for the program ROM region\n");
        return nullptr;
    }
    for (const PromLoad& piece : game->prom_loads) {
        if (!piece.file) break;
        RomFile file;
        if (!rom_open(dir, piece.file, &file)) {
            std::free(region);
            return nullptr;
        }
        // 64-bit sums: the pieces' 32-bit fields cannot wrap here. Only the
        // piece is read, however large the file.
        if (uint64_t{piece.file_offset} + piece.length > file.size ||
            uint64_t{piece.dest_offset} + piece.length > game->prom_size) {
            std::fprintf(stderr, "error: %s is smaller than the layout expects\n", piece.file);
            rom_close(&file);
            std::free(region);
            return nullptr;
        }
        const bool read = read_at(file, region + piece.dest_offset, piece.length, piece.file_offset);
        rom_close(&file);
        if (!read) {
            std::free(region);
            return nullptr;
        }
        if (piece.byte_swap) swap_bytes16(region + piece.dest_offset, piece.length);
    }
    return region;
}

uint8_t* rom_load_interleaved(const char* dir, const GameDesc* game) {
    auto* region = static_cast<uint8_t*>(std::calloc(game->crom_size ? game->crom_size : 1, 1));
    if (!region) {
        std::fprintf(stderr, "error: out of memory for the sprite ROM region\n");
        return nullptr;
    }
    uint64_t d = 0;
    for (const CromPair& pair : game->crom_pairs) {
        if (!pair.first) break;
        // Both files are asked for, so that every missing one is reported,
        // and both sizes are known before either is read.
        RomFile first, second;
        const bool have_first = rom_open(dir, pair.first, &first);
        const bool have_second = pair.second && rom_open(dir, pair.second, &second);
        const bool fits = have_first && have_second && first.size == second.size &&
                          d + 2 * first.size <= game->crom_size;
        uint8_t* a = fits ? read_image(first, first.size) : nullptr;
        uint8_t* b = a ? read_image(second, second.size) : nullptr;
        rom_close(&first);
        rom_close(&second);
        if (!a || !b) {
            std::free(a);
            std::free(b);
            std::free(region);
            return nullptr;
        }
        uint8_t* out = region + d;
        for (uint64_t j = 0; j < first.size; ++j) {
            out[2 * j] = a[j];
            out[2 * j + 1] = b[j];
        }
        std::free(a);
        std::free(b);
        d += 2 * first.size;
    }
    return region;
}
