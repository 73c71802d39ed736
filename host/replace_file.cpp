#include "host/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The directory part of path ("." when it has none), into out.
bool directory_of(const char* path, char* out, size_t size) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return std::snprintf(out, size, ".") < static_cast<int>(size);
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);   // "/x" lives in "/"
    if (length >= size) return false;
    std::memcpy(out, path, length);
    out[length] = '\0';
    return true;
}

bool writable_directory(const char* path) {
    char dir[4096];
    if (!directory_of(path, dir, sizeof dir)) {
        errno = ENAMETOOLONG;
        return false;
    }
    struct stat st;
    if (stat(dir, &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return access(dir, W_OK | X_OK) == 0;
}

// Resolves path into target and, when it exists, its stat; false with
// errno when it cannot be replaced.
bool resolve(const char* path, char* target, size_t size, struct stat* st, bool* exists) {
    *exists = false;
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    if (stat(path, st) == 0) {
        *exists = true;
        if (S_ISDIR(st->st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st->st_mode)) {
            errno = EINVAL;
            return false;
        }
        if (access(path, W_OK) != 0) return false;
        char resolved[PATH_MAX];
        if (!realpath(path, resolved)) return false;
        if (std::snprintf(target, size, "%s", resolved) >= static_cast<int>(size)) {
            errno = ENAMETOOLONG;
            return false;
        }
    } else {
        if (errno != ENOENT) return false;
        if (std::snprintf(target, size, "%s", path) >= static_cast<int>(size)) {
            errno = ENAMETOOLONG;
            return false;
        }
    }
    return writable_directory(target);
}

}  // namespace

int replace_check(const char* path) {
    char target[4096];
    struct stat st;
    bool exists = false;
    return resolve(path, target, sizeof target, &st, &exists) ? 0 : -1;
}

int replace_begin(ReplaceFile* out, const char* path) {
    out->target[0] = '\0';
    out->temp[0] = '\0';
    out->fd = -1;
    struct stat st;
    bool exists = false;
    if (!resolve(path, out->target, sizeof out->target, &st, &exists)) return -1;

    // "dir/name.ext" -> "dir/name.partial-XXXXXX.ext"; a leading dot starts
    // a name, not an extension.
    const char* base = std::strrchr(out->target, '/');
    base = base ? base + 1 : out->target;
    const char* dot = std::strrchr(base, '.');
    if (dot == base) dot = nullptr;
    const size_t stem = static_cast<size_t>((dot ? dot : base + std::strlen(base)) - out->target);
    const char* ext = dot ? dot : "";
    const int n = std::snprintf(out->temp, sizeof out->temp, "%.*s.partial-XXXXXX%s", static_cast<int>(stem),
                                out->target, ext);
    if (n < 0 || n >= static_cast<int>(sizeof out->temp)) {
        out->temp[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = mkostemps(out->temp, static_cast<int>(std::strlen(ext)), O_CLOEXEC);
    if (fd < 0) {
        out->temp[0] = '\0';
        return -1;
    }
    // mkstemp makes the file private (0600); the result should look like
    // the file it replaces, or like any new file.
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

int replace_commit(ReplaceFile* file, FILE* stream) {
    if (!file->temp[0]) return -1;
    bool ok = true;
    if (stream) {
        ok = std::fflush(stream) == 0 && !std::ferror(stream);
        ok = fsync(fileno(stream)) == 0 && ok;
        ok = std::fclose(stream) == 0 && ok;
        file->fd = -1;
    } else {
        int fd = file->fd;
        if (fd < 0) fd = open(file->temp, O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0 && close(fd) != 0) ok = false;
        file->fd = -1;
    }
    if (ok && rename(file->temp, file->target) == 0) {
        file->temp[0] = '\0';
        // The rename itself reaches the disk with its directory.
        char dir[4096];
        if (directory_of(file->target, dir, sizeof dir)) {
            const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0) {
                fsync(dfd);
                close(dfd);
            }
        }
        return 0;
    }
    const int saved = errno;
    unlink(file->temp);
    file->temp[0] = '\0';
    errno = saved;
    return -1;
}

void replace_abandon(ReplaceFile* file, FILE* stream) {
    if (stream) {
        std::fclose(stream);
    } else if (file->fd >= 0) {
        close(file->fd);
    }
    file->fd = -1;
    if (file->temp[0]) unlink(file->temp);
    file->temp[0] = '\0';
}
