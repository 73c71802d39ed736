#include "tools/recompiler/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host/regular_file.h"

const char kUnitMark[] = "// Recompiled routines of ";

namespace {

// Reads from fd until end of file or until more than max bytes came.
int read_all(int fd, uint64_t max, std::string* out) {
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 0;
        out->append(buf, static_cast<size_t>(n));
        if (out->size() > max) return 1;
    }
}

}  // namespace

int read_small_file(const char* path, uint64_t max_bytes, std::string* out) {
    uint64_t size = 0;
    const int fd = regular_file_open(path, &size);
    if (fd < 0) return -1;
    int rc = -1;
    if (size > max_bytes) {
        std::fprintf(stderr, "error: %s is larger than %llu bytes\n", path, static_cast<unsigned long long>(max_bytes));
    } else {
        // A regular file never blocks; the flag only kept open from waiting.
        switch (read_all(fd, max_bytes, out)) {
        case 0: rc = 0; break;
        case 1:
            std::fprintf(stderr, "error: %s is larger than %llu bytes\n", path,
                         static_cast<unsigned long long>(max_bytes));
            break;
        default: std::fprintf(stderr, "error: cannot read %s\n", path); break;
        }
    }
    close(fd);
    if (rc != 0) out->clear();
    return rc;
}

int join_path(const std::string& dir, const std::string& name, std::string* out) {
    *out = dir + "/" + name;
    if (out->size() < PATH_MAX) return 0;
    std::fprintf(stderr, "error: path too long (%zu bytes, at most %d): %s\n", out->size(), PATH_MAX - 1, out->c_str());
    out->clear();
    return -1;
}

namespace {

// Writes text to name.tmp in the directory open on dir_fd and renames it
// over name. Through the directory, so that the temporary name fits
// wherever the target's does.
bool write_replacing(int dir_fd, const std::string& name, const std::string& text) {
    const std::string temp = name + ".tmp";
    const int fd = openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    ok = ok && renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0;
    if (!ok) unlinkat(dir_fd, temp.c_str(), 0);
    return ok;
}

}  // namespace

int write_if_changed(const std::string& path, const std::string& text) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "error: %s is not a regular file\n", path.c_str());
            return -1;
        }
        // Only a file of the same size can hold the same text.
        std::string old;
        if (static_cast<uint64_t>(st.st_size) == text.size() && read_small_file(path.c_str(), text.size(), &old) == 0 &&
            old == text)
            return 0;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir_fd >= 0 && write_replacing(dir_fd, name, text);
    if (dir_fd >= 0) close(dir_fd);
    if (!ok) {
        std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
        return -1;
    }
    return 0;
}

std::string unit_file_name(int k) {
    char name[32];
    std::snprintf(name, sizeof name, "routines_%02d.cpp", k);
    return name;
}

int find_stale_units(const std::string& dir, int units, std::vector<std::string>* stale) {
    stale->clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;   // nothing left behind; writing will say what is wrong
    int rc = 0;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strlen(n) != 15 || std::strncmp(n, "routines_", 9) != 0 || std::strcmp(n + 11, ".cpp") != 0) continue;
        if (n[9] < '0' || n[9] > '9' || n[10] < '0' || n[10] > '9') continue;
        if ((n[9] - '0') * 10 + (n[10] - '0') < units) continue;
        std::string path;
        if (join_path(dir, n, &path) != 0) {
            rc = -1;
            continue;
        }
        // Ours when it is a regular file whose first line is the mark the
        // translator writes (checked in that order: opening a FIFO waits).
        struct stat st;
        bool ours = false;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                char buf[sizeof kUnitMark - 1];
                ours = std::fread(buf, 1, sizeof buf, f) == sizeof buf && std::memcmp(buf, kUnitMark, sizeof buf) == 0;
                std::fclose(f);
            }
        }
        if (!ours) {
            std::fprintf(stderr, "error: %s was not written by recomp; remove it or write elsewhere\n", path.c_str());
            rc = -1;
            continue;
        }
        stale->push_back(path);
    }
    closedir(d);
    return rc;
}
