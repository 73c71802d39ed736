#include "tools/recompiler/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Whether `path` already holds exactly `text`: only a file of the same size
// can, so others are not read. -1, after an "error: " line, when something
// other than a regular file is in the way.
int holds_text(const std::string& path, const std::string& text) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "error: %s is not a regular file\n", path.c_str());
        return -1;
    }
    std::string old;
    return static_cast<uint64_t>(st.st_size) == text.size() && read_small_file(path.c_str(), text.size(), &old) == 0 &&
           old == text;
}

bool write_whole(int dir_fd, const char* name, const std::string& text) {
    const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// The staging directory of one set: the new files under their own names,
// the old ones (kept until the set is in place) under "old-" + name.
struct Staging {
    int dir_fd = -1, fd = -1;
    std::string path;
    std::vector<std::string> staged, saved;
};

void staging_remove(Staging& st) {
    for (const std::string& n : st.staged) unlinkat(st.fd, n.c_str(), 0);
    for (const std::string& n : st.saved) unlinkat(st.fd, ("old-" + n).c_str(), 0);
    if (st.fd >= 0) close(st.fd);
    if (!st.path.empty()) rmdir(st.path.c_str());
}

}  // namespace

int write_file_set(const std::string& dir, const std::vector<OutputFile>& files,
                   const std::vector<std::string>& remove) {
    std::vector<const OutputFile*> changed;
    for (const OutputFile& f : files) {
        std::string path;
        if (join_path(dir, f.name, &path) != 0) return -1;
        const int same = holds_text(path, f.text);
        if (same < 0) return -1;
        if (!same) changed.push_back(&f);
    }
    if (changed.empty() && remove.empty()) return 0;
    Staging st;
    std::string templ;
    if (join_path(dir, ".recomp-XXXXXX", &templ) != 0) return -1;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", what.c_str(), std::strerror(errno));
        staging_remove(st);
        if (st.dir_fd >= 0) close(st.dir_fd);
        return -1;
    };
    st.dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (st.dir_fd < 0) return fail(dir);
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return fail(dir);
    st.path = buf.data();
    st.fd = open(st.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (st.fd < 0) return fail(dir);
    // Every new file complete and on disk before anything in `dir` changes:
    // a full disk stops here, with the old set as it was.
    for (const OutputFile* f : changed) {
        st.staged.push_back(f->name);
        if (!write_whole(st.fd, f->name.c_str(), f->text)) return fail(dir + "/" + f->name);
    }
    // The old files stay reachable (hard links, or the stale units moved)
    // until the whole new set is in, so that a failing rename can put
    // every one of them back.
    std::vector<std::string> replaced, moved;
    auto put_back = [&]() {
        const int err = errno;
        auto restore = [&](const std::string& n) {
            auto it = std::find(st.saved.begin(), st.saved.end(), n);
            if (it == st.saved.end()) return false;
            if (renameat(st.fd, ("old-" + n).c_str(), st.dir_fd, n.c_str()) == 0) st.saved.erase(it);
            return true;
        };
        for (const std::string& n : replaced)
            if (!restore(n)) unlinkat(st.dir_fd, n.c_str(), 0);
        for (const std::string& n : moved) restore(n);
        errno = err;
    };
    for (const OutputFile* f : changed) {
        if (linkat(st.dir_fd, f->name.c_str(), st.fd, ("old-" + f->name).c_str(), 0) == 0) st.saved.push_back(f->name);
        else if (errno != ENOENT) return put_back(), fail(dir + "/" + f->name);
    }
    for (const std::string& n : remove) {
        if (renameat(st.dir_fd, n.c_str(), st.fd, ("old-" + n).c_str()) != 0) return put_back(), fail(dir + "/" + n);
        moved.push_back(n);
        st.saved.push_back(n);
    }
    for (const OutputFile* f : changed) {
        if (renameat(st.fd, f->name.c_str(), st.dir_fd, f->name.c_str()) != 0) return put_back(), fail(dir + "/" + f->name);
        replaced.push_back(f->name);
        st.staged.erase(std::find(st.staged.begin(), st.staged.end(), f->name));
    }
    fsync(st.dir_fd);
    staging_remove(st);
    close(st.dir_fd);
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
        stale->push_back(n);
    }
    closedir(d);
    return rc;
}
