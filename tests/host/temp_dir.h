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
