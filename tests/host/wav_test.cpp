// WAV file: header bytes, sample byte order, sizes after appends, the size
// limit of the format, failures, and a file that only replaces the old one
// when it is complete.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/output.h"
#include "temp_dir.h"
#include "tests/file_helpers.h"

namespace {

std::string temp_path(const char* name) { return make_temp_dir() + "/" + name; }

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t{f[at + 3]} << 24);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The frames i = 0, 1, ... as (i, -i), to see which ones reached the file.
std::vector<StereoFrame> numbered(int count, int first = 0) {
    std::vector<StereoFrame> frames(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        frames[static_cast<size_t>(i)] = {static_cast<int16_t>(first + i), static_cast<int16_t>(-(first + i))};
    return frames;
}

}  // namespace

TEST(Wav, HeaderAndSamplesAfterThousandFrames) {
    const std::string path = temp_path("a.wav");
    ASSERT_EQ(wav_open(path.c_str()), 0);
    std::vector<StereoFrame> frames(1000);
    for (int i = 0; i < 1000; ++i) frames[i] = {static_cast<int16_t>(i - 500), static_cast<int16_t>(-32768 + i)};
    frames[0] = {-2, 0x1234};
    wav_append(frames.data(), 1000);
    // Nothing at the path before completion: the header is not final yet.
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(wav_complete(), 0);

    const auto f = read_file(path);
    ASSERT_EQ(f.size(), 4044u);
    const uint8_t header[44] = {
        'R', 'I', 'F', 'F', 0xC4, 0x0F, 0, 0,   // 4,036
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 2, 0,
        0x03, 0xD9, 0, 0,                       // 55,555
        0x0C, 0x64, 0x03, 0,                    // 222,220
        4, 0, 16, 0,
        'd', 'a', 't', 'a', 0xA0, 0x0F, 0, 0,   // 4,000
    };
    EXPECT_TRUE(std::equal(header, header + 44, f.begin()));
    // Left then right, each little-endian signed 16-bit.
    const std::vector<uint8_t> first(f.begin() + 44, f.begin() + 48);
    EXPECT_EQ(first, (std::vector<uint8_t>{0xFE, 0xFF, 0x34, 0x12}));
    const size_t last = 44 + 4 * 999;
    EXPECT_EQ(static_cast<int16_t>(f[last] | (f[last + 1] << 8)), 499);
    EXPECT_EQ(static_cast<int16_t>(f[last + 2] | (f[last + 3] << 8)), -32768 + 999);
}

TEST(Wav, SizesAddUpOverSeveralAppends) {
    const std::string path = temp_path("b.wav");
    ASSERT_EQ(wav_open(path.c_str()), 0);
    std::vector<StereoFrame> frames(939, StereoFrame{100, -100});
    wav_append(frames.data(), 938);
    wav_append(frames.data(), 939);
    wav_append(frames.data(), 0);
    EXPECT_EQ(wav_complete(), 0);
    const auto f = read_file(path);
    EXPECT_EQ(f.size(), 44u + 7508);
    EXPECT_EQ(le32(f, 40), 7508u);
    EXPECT_EQ(le32(f, 4), 7508u + 36);

    // With no file open, appends and completion do nothing.
    wav_append(frames.data(), 10);
    EXPECT_EQ(wav_complete(), 0);
    EXPECT_EQ(read_file(path).size(), 44u + 7508);
}

TEST(Wav, SizeLimitEndsAWholeValidFile) {
    // The header's sizes are 32-bit: the largest file's RIFF size is
    // 0xFFFFFFFC, in whole frames, never a size that wrapped.
    EXPECT_EQ(kWavMaxDataBytes, 0xFFFFFFD8u);
    EXPECT_EQ(kWavMaxDataBytes % 4, 0u);
    EXPECT_LE(kWavMaxDataBytes + 36, 0xFFFFFFFFu);
    EXPECT_GT(kWavMaxDataBytes + 4 + 36, 0xFFFFFFFFu) << "one more frame would not fit";

    // The same limit made small enough to meet here.
    struct Case {
        const char* name;
        uint64_t limit;
        std::vector<int> appends;   // frame counts, numbered on from one append to the next
        int kept;                   // frames in the file
        bool cut;                   // sound was dropped: one error line, -1 at completion
    };
    const Case cases[] = {
        {"the limit met inside an append", 4000, {600, 600, 50}, 1000, true},
        {"the limit met exactly", 4000, {600, 400}, 1000, false},
        {"one frame past an exact fill", 4000, {1000, 1}, 1000, true},
        {"a limit not in whole frames", 4003, {2000}, 1000, true},
        {"no room at all", 0, {5}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_path("limit.wav");
        ASSERT_EQ(wav_open_limited(path.c_str(), c.limit), 0);
        testing::internal::CaptureStderr();
        int next = 0;
        for (int count : c.appends) {
            const auto frames = numbered(count, next);
            wav_append(frames.data(), count);
            next += count;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        EXPECT_EQ(wav_complete(), c.cut ? -1 : 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once, when the sound was cut";
        EXPECT_EQ(said, c.cut ? "error: " + path +
                                    ": a WAV file holds at most 4 GiB of sound; the rest of the run's sound is not in it\n"
                              : "");

        const auto f = read_file(path);
        ASSERT_EQ(f.size(), 44u + 4u * static_cast<uint32_t>(c.kept));
        EXPECT_EQ(le32(f, 40), 4u * static_cast<uint32_t>(c.kept)) << "the header matches the data";
        EXPECT_EQ(le32(f, 4), 4u * static_cast<uint32_t>(c.kept) + 36);
        for (int i = 0; i < c.kept; ++i) {
            const size_t at = 44 + 4 * static_cast<size_t>(i);
            ASSERT_EQ(static_cast<int16_t>(f[at] | (f[at + 1] << 8)), i) << "frames in order, none skipped";
        }
        std::remove(path.c_str());
    }
}

TEST(Wav, ReplacesTheOldFileOnlyWhenComplete) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/take.wav";
    write_text(path, "an earlier take");
    const auto frames = numbered(500);

    // Killed before completion: the old file stays, and the temporary file
    // beside it is what the run left.
    const int status = in_child([&] {
        if (wav_open(path.c_str()) != 0) return 2;
        wav_append(frames.data(), 500);
        raise(SIGKILL);
        return 3;
    });
    EXPECT_EQ(status, 100 + SIGKILL);
    EXPECT_EQ(read_text(path), "an earlier take");
    const auto left = dir_entries(dir);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].rfind("take.partial-", 0), 0u) << left[0];
    std::remove((dir + "/" + left[0]).c_str());

    // Completed: replaced whole.
    ASSERT_EQ(wav_open(path.c_str()), 0);
    wav_append(frames.data(), 500);
    EXPECT_EQ(read_text(path), "an earlier take");
    EXPECT_EQ(wav_complete(), 0);
    EXPECT_EQ(read_file(path).size(), 44u + 2000);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"take.wav"});
}

TEST(Wav, CannotCreateOrWrite) {
    // Nowhere to put it, and paths that are no regular file: refused at the
    // start, as a WAV file that could never be completed (a device cannot
    // take the final header, a pipe cannot seek back to it).
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[1]);
    struct Case {
        std::string path;
        const char* reason;   // "": the system's words, whatever they are
    };
    const Case cases[] = {
        {"/nonexistent-dir/x.wav", "No such file or directory"},
        {"/dev/full", "not a regular file"},
        {pipe_path, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(wav_open(c.path.c_str()), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string start = "error: cannot write " + c.path + ": ";
        if (*c.reason) {
            EXPECT_EQ(err, start + c.reason + "\n");
        } else {
            EXPECT_EQ(err.rfind(start, 0), 0u) << err;
            EXPECT_GT(err.size(), start.size() + 1) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        }
    }
    close(fds[0]);
    close(fds[1]);

    // A full disk (a file size limit here) fails the completion, and the
    // file that was there stays as it was.
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/full.wav";
    write_text(path, "an earlier take");
    const int status = in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        if (wav_open(path.c_str()) != 0) return 3;
        std::vector<StereoFrame> frames(50000, StereoFrame{1, 1});
        wav_append(frames.data(), 50000);
        return wav_complete() == -1 ? 0 : 4;
    }, true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_text(path), "an earlier take");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"full.wav"});
}
