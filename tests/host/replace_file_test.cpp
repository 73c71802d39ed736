// Output files replaced only when complete: what may be replaced, the
// temporary file's name and permissions, and screenshots that fail half
// way (a full disk, simulated by a file size limit in a child process).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/output.h"
#include "host/replace_file.h"
#include "temp_dir.h"
#include "tests/file_helpers.h"

namespace {

mode_t mode_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

}  // namespace

TEST(ReplaceFile, WhatMayBeReplaced) {
    const std::string dir = make_temp_dir();
    write_text(dir + "/old.png", "old");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("old.png", (dir + "/link.png").c_str()), 0);
    struct Case {
        std::string path;
        int result;
        int error;
    };
    const Case cases[] = {
        {dir + "/new.png", 0, 0},
        {dir + "/old.png", 0, 0},
        {dir + "/link.png", 0, 0},
        {"relative-name.png", 0, 0},   // the working directory
        {dir + "/no/such/dir/x.png", -1, ENOENT},
        {dir + "/old.png/x.png", -1, ENOTDIR},
        {dir, -1, EISDIR},
        {dir + "/fifo", -1, EINVAL},
        {"/dev/null", -1, EINVAL},
        {"", -1, ENOENT},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(replace_check(c.path.c_str()), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, c.error);
        }
    }
    ASSERT_EQ(chdir(cwd), 0);
    // Checking creates nothing.
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"fifo", "link.png", "old.png"}));
}

TEST(ReplaceFile, TemporaryBesideTheTargetUntilCommitted) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/clip.mp4";
    write_text(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);

    ReplaceFile file;
    ASSERT_EQ(replace_begin(&file, path.c_str()), 0);
    const std::string temp = file.temp;
    // The extension stays last, for programs that choose a format by it.
    EXPECT_EQ(temp.rfind(dir + "/clip.partial-", 0), 0u) << temp;
    EXPECT_EQ(temp.substr(temp.size() - 4), ".mp4");
    EXPECT_EQ(mode_of(temp) & 07777, 0604u);
    ASSERT_EQ(write(file.fd, "new", 3), 3);
    EXPECT_EQ(read_text(path), "old");   // nothing replaced yet
    EXPECT_EQ(replace_commit(&file), 0);
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(mode_of(path) & 07777, 0604u);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"clip.mp4"});

    // Abandoned: the target stays, the temporary file goes.
    ASSERT_EQ(replace_begin(&file, path.c_str()), 0);
    ASSERT_EQ(write(file.fd, "other", 5), 5);
    replace_abandon(&file);
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"clip.mp4"});

    // A name without an extension, and one that only starts with a dot.
    for (const char* name : {"misses", ".hidden"}) {
        ASSERT_EQ(replace_begin(&file, (dir + "/" + name).c_str()), 0);
        EXPECT_EQ(std::string(file.temp).rfind(dir + "/" + name + ".partial-", 0), 0u) << file.temp;
        EXPECT_EQ(std::string(file.temp).size(), dir.size() + 1 + std::string(name).size() + 15);
        EXPECT_EQ(replace_commit(&file), 0);
    }
    // A new file gets the usual permissions, not mkstemp's private ones.
    const mode_t mask = umask(022);
    ASSERT_EQ(replace_begin(&file, (dir + "/fresh").c_str()), 0);
    EXPECT_EQ(replace_commit(&file), 0);
    umask(mask);
    EXPECT_EQ(mode_of(dir + "/fresh") & 07777, 0644u);
}

TEST(ReplaceFile, SymbolicLinkIsFollowed) {
    const std::string dir = make_temp_dir();
    write_text(dir + "/real.txt", "old");
    ASSERT_EQ(symlink("real.txt", (dir + "/link.txt").c_str()), 0);
    ReplaceFile file;
    ASSERT_EQ(replace_begin(&file, (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(write(file.fd, "new", 3), 3);
    ASSERT_EQ(replace_commit(&file), 0);
    EXPECT_TRUE(S_ISLNK(mode_of(dir + "/link.txt")));
    EXPECT_EQ(read_text(dir + "/real.txt"), "new");
}

TEST(Screenshot, FailedWriteLeavesTheOldFileAndNoPartialOne) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/shot.png";
    write_text(path, "an earlier screenshot");
    std::vector<uint32_t> pixels(320 * 224, 0xFF102030);
    // 215,347 bytes do not fit under a 64 KB file size limit.
    const int status = in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return png_write(path.c_str(), pixels.data(), 320, 224) == -1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_text(path), "an earlier screenshot");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"shot.png"});

    // Without the limit it replaces the file whole.
    ASSERT_EQ(png_write(path.c_str(), pixels.data(), 320, 224), 0);
    EXPECT_EQ(read_text(path).size(), 215347u);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"shot.png"});
}

TEST(Screenshot, NeverReplacesADirectoryOrAFifo) {
    const std::string dir = make_temp_dir();
    const std::string fifo = dir + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const uint32_t pixel = 0;
    EXPECT_EQ(png_write(fifo.c_str(), &pixel, 1, 1), -1);
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    EXPECT_EQ(png_write(dir.c_str(), &pixel, 1, 1), -1);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"fifo.png"});
}
