// The translator's files: the ones it reads besides the ROM set (a flat
// binary, a miss file) and the units it writes into the output directory.
//
// Reading refuses anything but a regular file before reading a byte: a FIFO
// would block (it is opened without waiting for a writer), a directory or a
// device has no end or no bytes, and a file over the caller's limit is not
// read at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole of the regular file `path`, at most `max_bytes` long. 0 on
// success; -1 after an "error: " line that names the file.
int read_small_file(const char* path, uint64_t max_bytes, std::string* out);

// dir + "/" + name into *out. 0, or -1 after "error: path too long (N
// bytes, at most 4095): PATH" when the path is longer than the system
// opens; a path is never cut short.
int join_path(const std::string& dir, const std::string& name, std::string* out);

// One file of a set the translator writes.
struct OutputFile {
    std::string name;   // in the output directory
    std::string text;
};

// Puts `files` into `dir` as one set and removes the files named in
// `remove` (stale units): either all of it happens or none. The new texts
// are written and flushed to disk in a staging directory inside `dir`
// first, so a full disk or any other failure leaves every old file as it
// was; only then are they renamed into place, the old files kept until the
// last rename so that a failing one puts them all back. A file that already
// holds its text is not rewritten (the build does not compile it again).
// 0 on success; -1 after an "error: " line.
int write_file_set(const std::string& dir, const std::vector<OutputFile>& files, const std::vector<std::string>& remove);

// "routines_NN.cpp": the name of routine unit k (0-99).
std::string unit_file_name(int k);

// The first line of every unit the translator writes begins with this; it
// marks the files a later run may remove.
extern const char kUnitMark[];

// Units routines_NN.cpp in `dir` numbered `units` or above: left by an
// earlier run with more units, they would define the same routines twice.
// Their names go to `stale`. -1, after an "error: " line, when such a file was not
// written by the translator (it is not ours to remove).
int find_stale_units(const std::string& dir, int units, std::vector<std::string>* stale);
