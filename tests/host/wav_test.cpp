// WAV file: header bytes, sample byte order, sizes after appends, failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/output.h"
#include "temp_dir.h"

namespace {

std::string temp_path(const char* name) { return make_temp_dir() + "/" + name; }

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t{f[at + 3]} << 24);
}

}  // namespace

TEST(Wav, HeaderAndSamplesAfterThousandFrames) {
    const std::string path = temp_path("a.wav");
    ASSERT_EQ(wav_open(path.c_str()), 0);
    // Before completion the header says no data, as a killed run leaves it.
    std::vector<StereoFrame> frames(1000);
    for (int i = 0; i < 1000; ++i) frames[i] = {static_cast<int16_t>(i - 500), static_cast<int16_t>(-32768 + i)};
    frames[0] = {-2, 0x1234};
    wav_append(frames.data(), 1000);
    fflush(nullptr);
    EXPECT_EQ(le32(read_file(path), 40), 0u);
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

TEST(Wav, CannotCreateOrWrite) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(wav_open("/nonexistent-dir/x.wav"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write /nonexistent-dir/x.wav\n");

    // /dev/full opens but refuses the data: completion must not call the file good.
    ASSERT_EQ(wav_open("/dev/full"), 0);
    std::vector<StereoFrame> frames(5000, StereoFrame{1, 1});
    wav_append(frames.data(), 5000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(wav_complete(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write /dev/full\n");

    // A pipe takes the data but cannot seek back for the final header, which
    // would keep saying the file holds nothing.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[1]);
    ASSERT_EQ(wav_open(pipe_path.c_str()), 0);
    wav_append(frames.data(), 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(wav_complete(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + pipe_path + "\n");
    close(fds[0]);
    close(fds[1]);
}
