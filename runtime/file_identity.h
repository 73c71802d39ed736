// Whether two paths name one file, for refusing a run whose outputs would
// destroy one another or the files it reads.
//
// An existing regular file is known by device and inode, so "./x", a
// symbolic link to x and a hard link of x are all x. A file not made yet
// (or named by a chain of links that ends at one not made yet) is known by
// its directory, resolved, and its name: the file a writer would create.
// Anything else (a device, a FIFO, a directory, an empty path) holds no
// contents a writer could destroy; its own writer refuses it or streams
// into it, so it takes part in no comparison.
#pragma once

#include <sys/types.h>

#include <string>

struct FileIdentity {
    bool comparable = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;   // directory and name, when the file does not exist
};

FileIdentity file_identity(const char* path);
bool same_file(const FileIdentity& a, const FileIdentity& b);
