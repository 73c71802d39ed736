// Input files opened without a hang: the ROM files, the input script, the
// miss file and the translator's inputs all go through here.
//
// Only a regular file is opened: a FIFO would wait in open for a writer
// forever (the open does not block, so the check cannot hang either), and a
// directory or a device has no end, or no bytes, to read as a file. The
// size comes from the file system before anything is read, so a caller can
// refuse a file too large for its use unread.
#pragma once

#include <cstdint>
#include <cstdio>

// A descriptor open for reading on path, with the file's size in *size
// when size is not null; -1 after "error: cannot open %s\n" or
// "error: %s is not a regular file\n" (the path).
int regular_file_open(const char* path, uint64_t* size = nullptr);
// The same as a stdio stream (close with fclose); null after the same
// error lines.
FILE* regular_file_fopen(const char* path);
