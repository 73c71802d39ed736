#include "runtime/rom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t* rom_load_file(const char* dir, const char* name, size_t* out_size) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        return nullptr;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    // One byte more than needed so that an empty file still gets a buffer.
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!buffer) std::fprintf(stderr, "error: out of memory loading %s\n", path);
    if (!buffer || std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        std::free(buffer);
        std::fclose(file);
        return nullptr;
    }
    std::fclose(file);
    *out_size = static_cast<size_t>(length);
    return buffer;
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
        size_t size = 0;
        uint8_t* file = rom_load_file(dir, piece.file, &size);
        if (!file) {
            std::free(region);
            return nullptr;
        }
        // 64-bit sums: the pieces' 32-bit fields cannot wrap here.
        if (uint64_t{piece.file_offset} + piece.length > size ||
            uint64_t{piece.dest_offset} + piece.length > game->prom_size) {
            std::fprintf(stderr, "error: %s is smaller than the layout expects\n", piece.file);
            std::free(file);
            std::free(region);
            return nullptr;
        }
        std::memcpy(region + piece.dest_offset, file + piece.file_offset, piece.length);
        if (piece.byte_swap) swap_bytes16(region + piece.dest_offset, piece.length);
        std::free(file);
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
        size_t first_size = 0;
        size_t second_size = 0;
        // Both files are asked for, so that every missing one is reported.
        uint8_t* first = rom_load_file(dir, pair.first, &first_size);
        uint8_t* second = pair.second ? rom_load_file(dir, pair.second, &second_size) : nullptr;
        if (!first || !second || first_size != second_size || d + 2 * uint64_t{first_size} > game->crom_size) {
            std::free(first);
            std::free(second);
            std::free(region);
            return nullptr;
        }
        uint8_t* out = region + d;
        for (size_t j = 0; j < first_size; ++j) {
            out[2 * j] = first[j];
            out[2 * j + 1] = second[j];
        }
        std::free(first);
        std::free(second);
        d += 2 * uint64_t{first_size};
    }
    return region;
}
