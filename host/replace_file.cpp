#include "host/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// As many links as the system follows in one lookup.
constexpr int kMaxLinks = 40;
constexpr char kMark[] = ".partial-";
constexpr size_t kRandomChars = 6;
constexpr size_t kMarkLength = sizeof kMark - 1 + kRandomChars;

bool copy_path(char* out, size_t size, const char* path) {
    const size_t length = std::strlen(path);
    if (length >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, path, length + 1);
    return true;
}

// Where the last component of path starts.
size_t name_offset(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash + 1 - path) : 0;
}

// The directory part of path ("." when it has none), into out.
bool directory_of(const char* path, char* out, size_t size) {
    const size_t name = name_offset(path);
    if (name == 0) return copy_path(out, size, ".");
    const size_t length = name == 1 ? 1 : name - 1;   // "/x" lives in "/"
    if (length >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, path, length);
    out[length] = '\0';
    return true;
}

bool writable_directory(const char* path) {
    char dir[PATH_MAX];
    if (!directory_of(path, dir, sizeof dir)) return false;
    struct stat st;
    if (stat(dir, &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return access(dir, W_OK | X_OK) == 0;
}

// Follows the symbolic links at the end of path into out: the name the
// rename has to replace. A dangling chain ends at the name it points to,
// which the caller then creates; a link in the directory part needs no
// following, since the system resolves it in every use.
bool follow_links(const char* path, char* out, size_t size) {
    if (!copy_path(out, size, path)) return false;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(out, &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        if (hops == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(out, link, sizeof link);
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[n] = '\0';
        // A relative link is read from the link's own directory.
        const size_t keep = link[0] == '/' ? 0 : name_offset(out);
        if (keep + static_cast<size_t>(n) >= size) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(out + keep, link, static_cast<size_t>(n) + 1);
    }
}

// Resolves path into target and, when it exists, its stat; false with
// errno when it cannot be replaced.
bool resolve(const char* path, char* target, size_t size, struct stat* st, bool* exists) {
    *exists = false;
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    if (!follow_links(path, target, size)) return false;
    if (stat(target, st) == 0) {
        *exists = true;
        if (S_ISDIR(st->st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st->st_mode)) {
            errno = EINVAL;
            return false;
        }
        if (access(target, W_OK) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    return writable_directory(target);
}

// Six characters that no other writer is likely to pick at the same time.
void random_chars(char* out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        static uint64_t counter = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
    }
    for (size_t i = 0; i < kRandomChars; ++i) {
        out[i] = alphabet[bits % (sizeof alphabet - 1)];
        bits /= sizeof alphabet - 1;
    }
}

// "dir/name.ext" -> "dir/name.partial-" + six places + ".ext" into
// file->temp. The stem is cut as far as needed for the name to stay a
// valid name and, where the directory leaves room, the whole path one that
// other programs can open; a leading dot starts a name, not an extension.
// Returns where the six places start.
size_t temp_pattern(ReplaceFile* file) {
    const size_t dir_length = file->target_name;
    const char* base = file->target + dir_length;
    const size_t base_length = std::strlen(base);
    const char* dot = std::strrchr(base, '.');
    if (dot == base) dot = nullptr;
    size_t ext_length = dot ? base_length - static_cast<size_t>(dot - base) : 0;
    if (ext_length + kMarkLength > NAME_MAX) ext_length = 0;   // no room for it: dropped
    size_t stem_length = dot && ext_length ? static_cast<size_t>(dot - base) : base_length;
    size_t room = NAME_MAX - kMarkLength - ext_length;
    const size_t fixed = dir_length + kMarkLength + ext_length;
    if (fixed < PATH_MAX - 1 && PATH_MAX - 1 - fixed < room) room = PATH_MAX - 1 - fixed;
    if (stem_length > room) stem_length = room;

    char* out = file->temp;
    std::memcpy(out, file->target, dir_length + stem_length);
    out += dir_length + stem_length;
    std::memcpy(out, kMark, sizeof kMark - 1);
    out += sizeof kMark - 1;
    const size_t places = static_cast<size_t>(out - file->temp);
    std::memset(out, 'X', kRandomChars);
    out += kRandomChars;
    std::memcpy(out, base + base_length - ext_length, ext_length);
    out[ext_length] = '\0';
    file->temp_name = dir_length;
    return places;
}

int open_directory(const char* target) {
    char dir[PATH_MAX];
    if (!directory_of(target, dir, sizeof dir)) return -1;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that may be written but not listed still takes the file;
    // it only cannot be locked.
    if (fd < 0 && errno == EACCES) fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

void close_directory(ReplaceFile* file) {
    if (file->dir_fd >= 0) close(file->dir_fd);
    file->dir_fd = -1;
}

}  // namespace

int replace_check(const char* path) {
    char target[PATH_MAX];
    struct stat st;
    bool exists = false;
    return resolve(path, target, sizeof target, &st, &exists) ? 0 : -1;
}

int replace_begin(ReplaceFile* out, const char* path) {
    out->target[0] = '\0';
    out->temp[0] = '\0';
    out->target_name = out->temp_name = 0;
    out->dir_fd = -1;
    out->fd = -1;
    struct stat st;
    bool exists = false;
    if (!resolve(path, out->target, sizeof out->target, &st, &exists)) return -1;
    out->target_name = name_offset(out->target);
    out->dir_fd = open_directory(out->target);
    if (out->dir_fd < 0) return -1;

    char* places = out->temp + temp_pattern(out);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        random_chars(places);
        fd = openat(out->dir_fd, out->temp + out->temp_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int saved = errno;
        out->temp[0] = '\0';
        close_directory(out);
        errno = saved;
        return -1;
    }
    // Created private (0600); the result should look like the file it
    // replaces, or like any new file.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        // Keeps the owner where we may (as root); elsewhere the new file is
        // ours, which it was already unless a group or others could write it.
        const int kept = fchown(fd, st.st_uid, st.st_gid);
        (void)kept;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    out->fd = fd;
    return 0;
}

int replace_lock(ReplaceFile* file) {
    if (file->dir_fd < 0) return -1;
    int r;
    while ((r = flock(file->dir_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return r == 0 ? 0 : -1;
}

int replace_commit(ReplaceFile* file, FILE* stream) {
    if (!file->temp[0]) return -1;
    const char* temp_name = file->temp + file->temp_name;
    int error = 0;   // the first failure's errno
    auto failed = [&error](int reason) {
        if (error == 0) error = reason;
    };
    if (stream) {
        // An earlier write that failed leaves the stream's error flag; a
        // flush usually meets the same failure again and names it.
        const bool had_failed = std::ferror(stream) != 0;
        if (std::fflush(stream) != 0) failed(errno);
        if (had_failed || std::ferror(stream)) failed(EIO);
        if (fsync(fileno(stream)) != 0) failed(errno);
        if (std::fclose(stream) != 0) failed(errno);
        file->fd = -1;
    } else {
        int fd = file->fd;
        if (fd < 0) fd = openat(file->dir_fd, temp_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) failed(errno);
        if (fd >= 0 && close(fd) != 0) failed(errno);
        file->fd = -1;
    }
    if (error == 0 && renameat(file->dir_fd, temp_name, file->dir_fd, file->target + file->target_name) == 0) {
        file->temp[0] = '\0';
        // The rename itself reaches the disk with its directory.
        fsync(file->dir_fd);
        close_directory(file);
        return 0;
    }
    failed(errno);
    unlinkat(file->dir_fd, temp_name, 0);
    file->temp[0] = '\0';
    close_directory(file);
    errno = error;
    return -1;
}

void replace_write_error(const char* path, int error) {
    std::fprintf(stderr, "error: cannot write %s: %s\n", path,
                 error == EINVAL ? "not a regular file" : std::strerror(error ? error : EIO));
}

void replace_abandon(ReplaceFile* file, FILE* stream) {
    if (stream) {
        std::fclose(stream);
    } else if (file->fd >= 0) {
        close(file->fd);
    }
    file->fd = -1;
    if (file->temp[0]) unlinkat(file->dir_fd, file->temp + file->temp_name, 0);
    file->temp[0] = '\0';
    close_directory(file);
}
