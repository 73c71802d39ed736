// Recording through a real ffmpeg child: the encoded file, paths that a shell
// or ffmpeg's option parser would misread, and a child that dies early or a
// start that is called off, neither of which may cost an existing file.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/output.h"
#include "temp_dir.h"
#include "tests/file_helpers.h"

extern char** environ;

namespace {

// Runs a program from an argument vector; its standard output, or "" on failure.
std::string run_capture(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (err == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return out;
}

bool have_ffmpeg() {
    return !run_capture({"ffmpeg", "-version"}).empty() && !run_capture({"ffprobe", "-version"}).empty();
}

std::string temp_dir() { return make_temp_dir(); }

// "codec_name=h264\nwidth=640\n..." from ffprobe, counting decoded frames.
std::string probe(const std::string& path) {
    return run_capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                        "-of", "default=noprint_wrappers=1", "file:" + path});
}

std::vector<uint32_t> solid(uint32_t colour) {
    return std::vector<uint32_t>(static_cast<size_t>(kScreenWidth) * kScreenHeight, colour);
}

}  // namespace

TEST(Record, EncodesEveryFrameAsH264AtDoubleSize) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    // A finished recording replaces the file that was there, keeping its
    // permission bits, and leaves nothing beside it.
    const std::string dir = temp_dir();
    const std::string path = dir + "/clip.mp4";
    write_text(path, "an earlier recording");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(record_start(path.c_str()), 0);
    // Pure red first: a swapped byte order would come out blue.
    const auto red = solid(0xFFFF0000);
    const auto green = solid(0xFF00FF00);
    record_frame(red.data());
    for (int i = 0; i < 6; ++i) record_frame(green.data());
    record_frame(nullptr);   // no picture yet: nothing is written
    EXPECT_EQ(record_end(), 0);

    EXPECT_EQ(probe(path), "codec_name=h264\nwidth=640\nheight=448\nnb_read_frames=7\n");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"clip.mp4"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const std::string rgb = run_capture({"ffmpeg", "-v", "error", "-i", "file:" + path, "-frames:v", "1",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(rgb.size(), 640u * 448 * 3);
    const size_t centre = (224 * 640 + 320) * 3;
    EXPECT_GT(static_cast<uint8_t>(rgb[centre]), 200);
    EXPECT_LT(static_cast<uint8_t>(rgb[centre + 1]), 60);
    EXPECT_LT(static_cast<uint8_t>(rgb[centre + 2]), 60);
}

TEST(Record, AwkwardPathIsWrittenExactlyThere) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    // Relative, leading '-', spaces, both quotes, '$', a backquote, ';' and a
    // "name:" prefix that ffmpeg would otherwise take for a protocol.
    const std::string name = "-y out $HOME 'q' \"d\" `x`;a:b.mp4";
    const int started = record_start(name.c_str());
    const auto blue = solid(0xFF0000FF);
    for (int i = 0; i < 3; ++i) record_frame(blue.data());
    EXPECT_EQ(record_end(), 0);
    const std::vector<std::string> entries = dir_entries(".");
    ASSERT_EQ(chdir(old_cwd), 0);

    ASSERT_EQ(started, 0);
    EXPECT_EQ(entries, std::vector<std::string>{name});
    EXPECT_EQ(probe(dir + "/" + name), "codec_name=h264\nwidth=640\nheight=448\nnb_read_frames=3\n");
}

TEST(Record, PathThatCannotBeReplacedFailsTheStart) {
    const std::string dir = temp_dir();
    const std::pair<std::string, const char*> cases[] = {
        {"/nonexistent-dir/clip.mp4", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(record_start(path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + path + ": " + reason + "\n");
    }
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{});
}

TEST(Record, ChildThatFailsKeepsTheOldFileAndSaysSo) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    // ffmpeg knows no format for this name and exits at once; the frames
    // then meet a closed pipe, which must not end this process.
    const std::string dir = temp_dir();
    const std::string path = dir + "/clip.nosuchformat";
    write_text(path, "an earlier recording");
    testing::internal::CaptureStderr();
    ASSERT_EQ(record_start(path.c_str()), 0);
    const auto grey = solid(0xFF808080);
    for (int i = 0; i < 20; ++i) record_frame(grey.data());
    EXPECT_EQ(record_end(), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Said when the first frame met the closed pipe.
    const std::string line = "error: cannot write " + path + ": ffmpeg stopped taking frames (Broken pipe)\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said once: " << err;
    EXPECT_EQ(read_text(path), "an earlier recording");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"clip.nosuchformat"});
    record_frame(grey.data());   // after the end: nothing to write to
}

TEST(Record, CancelLeavesTheTargetAlone) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const std::string dir = temp_dir();
    const std::string path = dir + "/clip.mp4";
    write_text(path, "an earlier recording");
    ASSERT_EQ(record_start(path.c_str()), 0);
    const auto grey = solid(0xFF808080);
    record_frame(grey.data());
    testing::internal::CaptureStderr();
    record_cancel();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(path), "an earlier recording");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"clip.mp4"});
}

TEST(Record, MissingFfmpegIsReported) {
    // An empty search path: the child cannot be found.
    const std::string empty = temp_dir();
    const char* old = getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", empty.c_str(), 1);
    testing::internal::CaptureStderr();
    const int result = record_start("/tmp/never.mp4");
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, "error: cannot start ffmpeg for --record: No such file or directory\n");
    record_end();
}
