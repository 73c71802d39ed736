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
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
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
    ASSERT_EQ(symlink("new.png", (dir + "/dangling.png").c_str()), 0);
    ASSERT_EQ(symlink("no/such/dir/x.png", (dir + "/nowhere.png").c_str()), 0);
    ASSERT_EQ(symlink("loop.png", (dir + "/loop.png").c_str()), 0);
    struct Case {
        std::string path;
        int result;
        int error;
    };
    const Case cases[] = {
        {dir + "/new.png", 0, 0},
        {dir + "/old.png", 0, 0},
        {dir + "/link.png", 0, 0},
        {dir + "/dangling.png", 0, 0},   // the file it names is made
        {dir + "/nowhere.png", -1, ENOENT},
        {dir + "/loop.png", -1, ELOOP},
        {dir + "/" + std::string(PATH_MAX, 'x'), -1, ENAMETOOLONG},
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
    EXPECT_EQ(dir_entries(dir),
              (std::vector<std::string>{"dangling.png", "fifo", "link.png", "loop.png", "nowhere.png", "old.png"}));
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

TEST(ReplaceFile, SymbolicLinksAreWrittenThrough) {
    // Each row: the links to make (name, what it holds), the path handed
    // over and the file that must end up holding the data. Every link stays
    // a link.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;   // relative to the case's directory
        std::string path;
        std::string written;
    };
    const std::string base = make_temp_dir();
    const Case cases[] = {
        {"to a file", {{"link.txt", "real.txt"}}, "link.txt", "real.txt"},
        {"dangling, relative", {{"link.txt", "new.txt"}}, "link.txt", "new.txt"},
        {"dangling, into a directory beside", {{"link.txt", "sub/new.txt"}}, "link.txt", "sub/new.txt"},
        {"dangling, absolute", {{"link.txt", base + "/abs/new.txt"}}, "link.txt", base + "/abs/new.txt"},
        {"a chain of two, dangling", {{"sub/second.txt", "../end.txt"}, {"first.txt", "sub/second.txt"}},
         "first.txt", "end.txt"},
        {"dangling, reached through a linked directory", {{"alias", "sub"}, {"sub/link.txt", "new.txt"}},
         "alias/link.txt", "sub/new.txt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = base + "/case" + std::to_string(n++);
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
        mkdir((base + "/abs").c_str(), 0777);
        std::remove((base + "/abs/new.txt").c_str());
        write_text(dir + "/real.txt", "old");
        for (const auto& [name, to] : c.links) ASSERT_EQ(symlink(to.c_str(), (dir + "/" + name).c_str()), 0);

        ReplaceFile file;
        ASSERT_EQ(replace_begin(&file, (dir + "/" + c.path).c_str()), 0);
        ASSERT_EQ(write(file.fd, "new", 3), 3);
        ASSERT_EQ(replace_commit(&file), 0);
        const std::string written = c.written[0] == '/' ? c.written : dir + "/" + c.written;
        EXPECT_TRUE(S_ISREG(mode_of(written)));
        EXPECT_EQ(read_text(written), "new");
        for (const auto& link : c.links) EXPECT_TRUE(S_ISLNK(mode_of(dir + "/" + link.first))) << link.first;
        EXPECT_EQ(read_text(dir + "/" + c.path), "new") << "read back through the link";
    }
}

TEST(ReplaceFile, PathsUpToTheSystemLimit) {
    const std::string root = make_temp_dir();
    auto deep_path = [&](size_t length, size_t name_length, const std::string& ext) {
        return make_deep_path(root, length, std::string(name_length - ext.size(), 'n') + ext);
    };
    struct Case {
        const char* name;
        size_t length;
        size_t name_length;
        std::string ext;
    };
    // The temporary name adds 15 bytes to the name: it may not push the
    // path past PATH_MAX - 1, nor the name past NAME_MAX.
    const Case cases[] = {
        {"the longest path, a short name", PATH_MAX - 1, 5, ".wav"},
        {"the longest path, the longest name", PATH_MAX - 1, NAME_MAX, ".png"},
        {"the longest name, no extension", 1000, NAME_MAX, ""},
        {"the longest name, nearly all extension", 1000, NAME_MAX, "." + std::string(NAME_MAX - 2, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = deep_path(c.length, c.name_length, c.ext);
        ASSERT_EQ(path.size(), c.length);
        const std::string dir = path.substr(0, path.rfind('/'));
        ReplaceFile file;
        ASSERT_EQ(replace_begin(&file, path.c_str()), 0) << std::strerror(errno);
        const std::string temp = file.temp;
        EXPECT_EQ(temp.rfind(dir + "/", 0), 0u) << "beside the target";
        EXPECT_LE(temp.size() - dir.size() - 1, static_cast<size_t>(NAME_MAX));
        EXPECT_NE(temp.find(".partial-"), std::string::npos);
        // Where the directory leaves room for the mark, a path that other
        // programs (ffmpeg) can open; elsewhere only made and renamed
        // relative to the directory.
        if (dir.size() + 1 + 15 + c.ext.size() < PATH_MAX) {
            EXPECT_LT(temp.size(), static_cast<size_t>(PATH_MAX));
        }
        // The extension stays last when it leaves room for the mark.
        if (c.ext.size() + 15 <= NAME_MAX) {
            EXPECT_EQ(temp.substr(temp.size() - c.ext.size()), c.ext);
        }
        ASSERT_EQ(write(file.fd, "new", 3), 3);
        ASSERT_EQ(replace_commit(&file), 0) << std::strerror(errno);
        std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(dir_entries(dir), std::vector<std::string>{name});
        std::remove(path.c_str());
    }

    // One byte more is no path the system takes: refused whole, never cut
    // to a shorter name that would be another file.
    const std::string too_long = deep_path(PATH_MAX, 5, ".wav");
    const std::string dir = too_long.substr(0, too_long.rfind('/'));
    ReplaceFile file;
    errno = 0;
    EXPECT_EQ(replace_begin(&file, too_long.c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{});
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
