#include "runtime/file_identity.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FileIdentity file_identity(const char* path) {
    FileIdentity file;
    if (!path || !*path) return file;
    struct stat st;
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) return file;
        file.comparable = file.exists = true;
        file.device = st.st_dev;
        file.inode = st.st_ino;
        return file;
    }
    if (errno != ENOENT) return file;
    // A symbolic link to a file not made yet is written through: the
    // output lands where the chain of links ends.
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n < 0) break;   // not a link: the name itself is made
        link[n] = '\0';
        const size_t slash = target.rfind('/');
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    const size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return file;
    // In a directory that does not exist the writes fail on their own and
    // nothing can be lost; its name as given is good enough there.
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) dir = resolved;
    file.comparable = true;
    file.name = dir + "/" + base;
    return file;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    if (!a.comparable || !b.comparable || a.exists != b.exists) return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.name == b.name;
}
