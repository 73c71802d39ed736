// Fresh directories under /tmp for one test binary, removed when it exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::string make_temp_dir() {
    struct Cleanup {
        std::vector<std::string> dirs;
        ~Cleanup() {
            std::error_code ec;
            for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
        }
    };
    static Cleanup cleanup;
    char tmpl[] = "/tmp/host_output_test_XXXXXX";
    if (!mkdtemp(tmpl)) return "/tmp";
    cleanup.dirs.push_back(tmpl);
    return tmpl;
}

// A path of exactly `length` bytes under root, its last component `name`:
// directories of 200 bytes nested as deep as needed, then one that makes up
// the rest. The directories are made; the file is not.
inline std::string make_deep_path(const std::string& root, size_t length, const std::string& name) {
    std::string path = root;
    while (path.size() + 1 + 200 + 1 + 1 + 1 + name.size() < length) {
        path += "/" + std::string(200, 'd');
        std::filesystem::create_directory(path);
    }
    path += "/" + std::string(length - path.size() - 1 - 1 - name.size(), 'e');
    std::filesystem::create_directory(path);
    return path + "/" + name;
}
