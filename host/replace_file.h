// Output files that replace what was there only once they are complete.
//
// The data goes to a temporary file beside the target (same directory, so
// the final rename is one atomic step on one file system); when everything
// has been written and flushed to disk it is renamed over the target. Any
// failure removes the temporary file and leaves the old target exactly as
// it was, so a full disk, a dead encoder or a signal never costs the user a
// file they already had, and two runs writing one path leave the whole file
// of one of them. The temporary name is the target's with ".partial-XXXXXX"
// put before its extension ("shot.png" is written as
// "shot.partial-Ab12Cd.png"), so programs that choose a format by the
// extension (ffmpeg) still see it; a name too long to take the mark keeps
// only as much of its stem as fits.
//
// What may be replaced: a path whose directory exists and can be written,
// naming nothing yet or a regular file this process may write. A directory,
// a device, a FIFO or a socket is never replaced. A symbolic link is
// followed, dangling or not: the file it names is written (created when it
// does not exist yet) and the link stays. The new file keeps the old one's
// permission bits, or gets the usual ones for a new file (0666 less the
// umask).
//
// Paths are taken up to PATH_MAX - 1 bytes, the longest the system opens;
// the temporary file is made and renamed relative to its directory, so the
// few bytes its name adds never push it past that limit. A longer path, or
// a chain of links that resolves to one, fails with ENAMETOOLONG and
// creates nothing.
//
// Left out: a run killed outright (SIGKILL, a crash) leaves its temporary
// file behind; hard links to the old file keep the old contents.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>

struct ReplaceFile {
    char target[PATH_MAX];                // the path to replace, symbolic links followed
    char temp[PATH_MAX + NAME_MAX + 1];   // the temporary file beside it; "" when none is held
    size_t target_name;                   // where the last component starts in target
    size_t temp_name;                     // and in temp
    int dir_fd;                           // their directory; -1 when closed
    int fd;                               // open for writing on temp; -1 when closed
};

// 0 when path may be replaced as described above; -1 otherwise, with errno
// telling why (ENOENT: no such directory, EISDIR: a directory, EINVAL: not
// a regular file, EACCES: not writable, ENAMETOOLONG, ELOOP). Creates
// nothing.
int replace_check(const char* path);
// "error: cannot write PATH: REASON" on standard error, REASON the system's
// words for errno `error` as a replace_* call left it ("not a regular
// file" for EINVAL), so that a full disk, a missing directory and a
// process out of file descriptors each say so.
void replace_write_error(const char* path, int error);
// Checks path, then creates the temporary file and leaves it open on
// out->fd. 0, or -1 with nothing created.
int replace_begin(ReplaceFile* out, const char* path);
// Waits for an exclusive lock on the target's directory, held until the
// commit or the abandon. Writers that read the target before replacing it
// (a merge) take it before they read, so that two of them run one after
// the other and the second sees the first one's file. 0, or -1 when this
// directory cannot be locked (it cannot be read, or its file system has no
// locks).
int replace_lock(ReplaceFile* file);
// Flushes the temporary file to disk, closes it and renames it over the
// target. `stream` is the stdio stream opened on file->fd, if any (it is
// flushed and closed here; its write errors count). When neither is open
// any more (another process wrote the file), the file is reopened to be
// flushed. 0, or -1 with the temporary file removed, the target untouched
// and errno saying what failed first (EIO when the stream had failed
// earlier and its reason was not kept).
int replace_commit(ReplaceFile* file, FILE* stream = nullptr);
// Closes the stream or descriptor and removes the temporary file; the
// target stays as it was.
void replace_abandon(ReplaceFile* file, FILE* stream = nullptr);
