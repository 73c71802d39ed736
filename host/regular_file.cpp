/*
 * Opens the path first and checks the open descriptor afterwards; the stdio variant wraps a
 * descriptor that passed.
 */
#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int regular_file_open(const char* path, uint64_t* size) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        return -1;
    }
    struct stat st;
    // Asks the descriptor, not the path, so a rename in between cannot swap the file checked.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "error: %s is not a regular file\n", path);
        close(fd);
        return -1;
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

FILE* regular_file_fopen(const char* path) {
    const int fd = regular_file_open(path);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "r");
    if (!file) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        // fdopen takes over the descriptor only when it succeeds.
        close(fd);
    }
    return file;
}
