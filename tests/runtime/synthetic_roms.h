// A ROM set in this build's layout, made up by tests: a system ROM whose
// reset vector points at a given 68000 program, blank cartridge files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace synthetic {

// Writes a file of `size` bytes, `bytes` at its start, the rest `fill`.
inline void write_file(const std::filesystem::path& path, size_t size, const std::vector<uint8_t>& bytes = {},
                       uint8_t fill = 0) {
    std::vector<uint8_t> data(size, fill);
    std::copy(bytes.begin(), bytes.end(), data.begin());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The system ROM image in guest (big-endian) order: initial SSP, a reset
// vector to 0xC00400 and the program there.
inline std::vector<uint8_t> system_rom(const std::vector<uint16_t>& program, uint32_t ssp = 0x10F300) {
    std::vector<uint8_t> rom(0x20000, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        rom[at] = static_cast<uint8_t>(v >> 24);
        rom[at + 1] = static_cast<uint8_t>(v >> 16);
        rom[at + 2] = static_cast<uint8_t>(v >> 8);
        rom[at + 3] = static_cast<uint8_t>(v);
    };
    put32(0, ssp);
    put32(4, 0xC00400);
    for (size_t i = 0; i < program.size(); ++i) {
        rom[0x400 + 2 * i] = static_cast<uint8_t>(program[i] >> 8);
        rom[0x400 + 2 * i + 1] = static_cast<uint8_t>(program[i]);
    }
    return rom;
}

// Files as they lie on disk: words in little-endian byte order.
inline std::vector<uint8_t> to_file_order(std::vector<uint8_t> image) {
    for (size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

// Kicks the watchdog forever: move.b d0,$300001 ; bra.s back.
inline const std::vector<uint16_t> kKickLoop = {0x13C0, 0x0030, 0x0001, 0x60F8};

// Every file of the emberdue layout in dir, the system ROM running program.
inline void write_rom_set(const std::filesystem::path& dir, const std::vector<uint16_t>& program) {
    std::filesystem::create_directories(dir);
    write_file(dir / "418-p1.p1", 0x100000);
    write_file(dir / "418-p2.sp2", 0x200000);
    for (const char* name : {"418-c1.c1", "418-c2.c2", "418-c3.c3", "418-c4.c4", "418-c5.c5", "418-c6.c6"})
        write_file(dir / name, 0x1000);
    write_file(dir / "418-s1.s1", 0x20000);
    write_file(dir / "418-m1.m1", 0x20000);
    write_file(dir / "418-v1.v1", 0x1000);
    write_file(dir / "418-v2.v2", 0x1000);
    write_file(dir / "sp-s2.sp1", 0x20000, to_file_order(system_rom(program)));
    write_file(dir / "sfix.sfix", 0x20000);
    write_file(dir / "sm1.sm1", 0x20000);
    write_file(dir / "000-lo.lo", 0x10000);
}

inline std::filesystem::path temp_dir(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace synthetic
