// romgen: writes the generated files of our ROM set.
//
//   romgen sfix OUT            system fix tiles (128 KB)
//   romgen lo OUT              zoom table (64 KB)
//   romgen srom OUT            the demo's fix tiles (128 KB)
//   romgen crom OUT1 OUT2      the demo's sprite tile pair
//   romgen vrom OUT INC        the demo's samples and their Z80 include
//   romgen pack IN OUT SIZE [swap] [skip=N] [take=N]
//                              the input from byte skip, at most take bytes
//                              of it, padded with 0xFF to SIZE bytes (too
//                              large is an error); with swap the bytes of
//                              every word exchanged
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testroms/gen/fixrom.h"
#include "testroms/gen/sprites.h"
#include "testroms/gen/tiles.h"
#include "testroms/gen/vrom.h"
#include "testroms/gen/zoom.h"

namespace {

int write_file(const char* path, const void* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "error: cannot write %s\n", path);
        return -1;
    }
    size_t n = std::fwrite(data, 1, size, f);
    int bad = std::fclose(f) != 0 || n != size;
    if (bad) std::fprintf(stderr, "error: cannot write %s\n", path);
    return bad ? -1 : 0;
}

int write_vec(const char* path, const std::vector<uint8_t>& v) { return write_file(path, v.data(), v.size()); }

int read_file(const char* path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        return -1;
    }
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return 0;
}

int pack(int argc, char** argv) {
    if (argc < 5) return 2;
    std::vector<uint8_t> in;
    if (read_file(argv[2], in)) return 1;
    size_t size = std::strtoul(argv[4], nullptr, 0);
    bool swap = false;
    size_t skip = 0, take = static_cast<size_t>(-1);
    for (int i = 5; i < argc; ++i) {
        if (!std::strcmp(argv[i], "swap")) swap = true;
        else if (!std::strncmp(argv[i], "skip=", 5)) skip = std::strtoul(argv[i] + 5, nullptr, 0);
        else if (!std::strncmp(argv[i], "take=", 5)) take = std::strtoul(argv[i] + 5, nullptr, 0);
        else return 2;
    }
    if (skip > in.size()) skip = in.size();
    if (take < in.size() - skip) in.resize(skip + take);
    if (in.size() - skip > size) {
        std::fprintf(stderr, "error: %s holds %zu bytes, more than %zu\n", argv[2], in.size() - skip, size);
        return 1;
    }
    std::vector<uint8_t> out(size, 0xFF);
    std::memcpy(out.data(), in.data() + skip, in.size() - skip);
    if (swap)
        for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return write_vec(argv[3], out) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s sfix|lo|srom|crom|vrom|pack ...\n", argv[0]);
        return 2;
    }
    std::string cmd = argv[1];
    if (cmd == "sfix") return write_vec(argv[2], fixrom_system()) ? 1 : 0;
    if (cmd == "srom") return write_vec(argv[2], fixrom_cartridge()) ? 1 : 0;
    if (cmd == "lo") return write_vec(argv[2], zoom_table_build()) ? 1 : 0;
    if (cmd == "crom" && argc >= 4) {
        std::vector<uint8_t> a, b;
        crom_split(sprites_region(), a, b);
        return write_vec(argv[2], a) || write_vec(argv[3], b) ? 1 : 0;
    }
    if (cmd == "vrom" && argc >= 4) {
        std::vector<VromSample> samples;
        std::vector<uint8_t> rom = vrom_build(samples);
        std::string inc = vrom_include(samples);
        return write_vec(argv[2], rom) || write_file(argv[3], inc.data(), inc.size()) ? 1 : 0;
    }
    if (cmd == "pack") {
        int r = pack(argc, argv);
        if (r == 2) std::fprintf(stderr, "usage: %s pack IN OUT SIZE [swap] [skip=N] [take=N]\n", argv[0]);
        return r;
    }
    std::fprintf(stderr, "usage: %s sfix|lo|srom|crom|vrom|pack ...\n", argv[0]);
    return 2;
}
