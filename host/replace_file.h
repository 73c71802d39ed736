// Output files that replace what was there only once they are complete.
//
// The data goes to a temporary file beside the target (same directory, so
// the final rename is one atomic step on one file system); when everything
// has been written and flushed to disk it is renamed over the target. Any
// failure removes the temporary file and leaves the old target exactly as
// it was, so a full disk, a dead encoder or a signal never costs the user a
// file they already had. The temporary name is the target's with
// ".partial-XXXXXX" put before its extension ("shot.png" is written as
// "shot.partial-Ab12Cd.png"), so programs that choose a format by the
// extension (ffmpeg) still see it.
//
// What may be replaced: a path whose directory exists and can be written,
// naming nothing yet or a regular file this process may write. A directory,
// a device, a FIFO or a socket is never replaced. A symbolic link is
// followed: the file it names is replaced and the link stays. The new file
// keeps the old one's permission bits, or gets the usual ones for a new
// file (0666 less the umask).
//
// Left out: a run killed outright (SIGKILL, a crash) leaves its temporary
// file behind; hard links to the old file keep the old contents.
#pragma once

#include <cstdio>

struct ReplaceFile {
    char target[4096];   // the path to replace, symbolic links resolved
    char temp[4096];     // the temporary file beside it; "" when none is held
    int fd;              // open for writing on temp; -1 when closed
};

// 0 when path may be replaced as described above; -1 otherwise, with errno
// telling why (ENOENT: no such directory, EISDIR: a directory, EINVAL: not
// a regular file, EACCES: not writable). Creates nothing.
int replace_check(const char* path);
// Checks path, then creates the temporary file and leaves it open on
// out->fd. 0, or -1 with nothing created.
int replace_begin(ReplaceFile* out, const char* path);
// Flushes the temporary file to disk, closes it and renames it over the
// target. `stream` is the stdio stream opened on file->fd, if any (it is
// flushed and closed here; its write errors count). When neither is open
// any more (another process wrote the file), the file is reopened to be
// flushed. 0, or -1 with the temporary file removed and the target
// untouched.
int replace_commit(ReplaceFile* file, FILE* stream = nullptr);
// Closes the stream or descriptor and removes the temporary file; the
// target stays as it was.
void replace_abandon(ReplaceFile* file, FILE* stream = nullptr);
