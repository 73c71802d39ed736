#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/rom.h"

namespace fs = std::filesystem;

namespace {

class RomTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("rom_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static std::vector<uint8_t> ramp(size_t n, uint8_t start) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
        return v;
    }

    fs::path dir_;
};

GameDesc empty_game() {
    GameDesc g{};
    g.set_name = "t";
    g.title = "t";
    return g;
}

}  // namespace

TEST_F(RomTest, WholeFileAndEmptyFileAndTrailingSlash) {
    write("a.bin", ramp(5, 1));
    write("empty.bin", {});
    size_t size = 99;
    uint8_t* image = rom_load_file((dir_.string() + "/").c_str(), "a.bin", &size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(image[4], 5);
    std::free(image);

    image = rom_load_file(dir_.c_str(), "empty.bin", &size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(image);

    testing::internal::CaptureStderr();
    EXPECT_EQ(rom_load_file(dir_.c_str(), "nope.bin", &size), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot open " + dir_.string() + "/nope.bin\n");
}

TEST_F(RomTest, SwapBytesLeavesOddLastByte) {
    uint8_t b[5] = {1, 2, 3, 4, 5};
    swap_bytes16(b, 5);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
}

TEST_F(RomTest, ProgramRegionPiecesSwapAndGaps) {
    write("p1", ramp(16, 0x10));
    write("p2", ramp(8, 0x80));
    GameDesc g = empty_game();
    g.prom_size = 32;
    g.prom_loads[0] = {"p1", 2, 0, 6, 1};    // swapped: 0x13 0x12 0x15 0x14 0x17 0x16
    g.prom_loads[1] = {"p2", 0, 20, 5, 0};   // plain, odd length
    g.prom_loads[2] = {"p2", 0, 4, 1, 0};    // a later piece overwrites
    uint8_t* region = rom_load_region(dir_.c_str(), &g);
    ASSERT_NE(region, nullptr);
    std::vector<uint8_t> got(region, region + 32);
    std::vector<uint8_t> want(32, 0);
    uint8_t head[] = {0x13, 0x12, 0x15, 0x14, 0x80, 0x16};
    std::copy(head, head + 6, want.begin());
    for (int i = 0; i < 5; ++i) want[20 + i] = static_cast<uint8_t>(0x80 + i);
    EXPECT_EQ(got, want);
    std::free(region);
}

TEST_F(RomTest, ProgramRegionTooSmall) {
    write("p1", ramp(16, 0));
    struct Case {
        PromLoad piece;
        uint32_t prom_size;
    };
    const Case cases[] = {
        {{"p1", 8, 0, 9, 0}, 32},            // beyond the file
        {{"p1", 0, 30, 4, 0}, 32},           // beyond the region
        {{"p1", 0xFFFFFFF0u, 0, 0x20, 0}, 32},   // a sum that would wrap in 32 bits
    };
    for (const Case& c : cases) {
        GameDesc g = empty_game();
        g.prom_size = c.prom_size;
        g.prom_loads[0] = c.piece;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rom_load_region(dir_.c_str(), &g), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: p1 is smaller than the layout expects\n");
    }
}

TEST_F(RomTest, SpriteRegionInterleavesPairsInOrder) {
    write("c1", {1, 2, 3});
    write("c2", {4, 5, 6});
    write("c3", {7});
    write("c4", {8});
    GameDesc g = empty_game();
    g.crom_size = 10;
    g.crom_pairs[0] = {"c1", "c2"};
    g.crom_pairs[1] = {"c3", "c4"};
    uint8_t* region = rom_load_interleaved(dir_.c_str(), &g);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(region, region + 10), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6, 7, 8, 0, 0}));
    std::free(region);
}

TEST_F(RomTest, SpriteRegionFailures) {
    write("c1", {1, 2, 3});
    write("c2", {4, 5});
    GameDesc g = empty_game();
    g.crom_size = 64;

    g.crom_pairs[0] = {"c1", "c2"};   // sizes differ: no message of its own
    testing::internal::CaptureStderr();
    EXPECT_EQ(rom_load_interleaved(dir_.c_str(), &g), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    g.crom_pairs[0] = {"x1", "x2"};   // both missing: both reported
    testing::internal::CaptureStderr();
    EXPECT_EQ(rom_load_interleaved(dir_.c_str(), &g), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: cannot open " + (dir_ / "x1").string() + "\nerror: cannot open " + (dir_ / "x2").string() + "\n");

    g.crom_pairs[0] = {"c1", "c1"};   // 6 bytes into a 4-byte region
    g.crom_size = 4;
    EXPECT_EQ(rom_load_interleaved(dir_.c_str(), &g), nullptr);
}

namespace {

// Bytes this process has read through read-like system calls so far: how a
// test sees that a file was not read whole.
uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

}  // namespace

TEST_F(RomTest, OnlyRegularFilesAreRead) {
    // None of these has a size to load: a FIFO would block in open, a
    // device would be read without end, a directory looked like 2^63 bytes.
    ASSERT_EQ(mkfifo((dir_ / "fifo.p1").c_str(), 0600), 0);
    fs::create_directory(dir_ / "dir.p1");
    fs::create_symlink("/dev/zero", dir_ / "zero.p1");
    for (const char* name : {"fifo.p1", "dir.p1", "zero.p1"}) {
        SCOPED_TRACE(name);
        size_t size = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rom_load_file(dir_.c_str(), name, &size), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + (dir_ / name).string() + " is not a regular file\n");

        GameDesc g = empty_game();
        g.prom_size = 16;
        g.prom_loads[0] = {name, 0, 0, 16, 0};
        testing::internal::CaptureStderr();
        EXPECT_EQ(rom_load_region(dir_.c_str(), &g), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + (dir_ / name).string() + " is not a regular file\n");
    }
}

TEST_F(RomTest, SizesAreKnownBeforeAnythingIsRead) {
    // A 1 GB file (sparse: it costs no disk) that each loader needs only a
    // little of, or none of at all.
    const uint64_t huge = uint64_t{1} << 30;
    write("big", ramp(16, 1));
    fs::resize_file(dir_ / "big", huge);
    write("c_small", ramp(8, 0));

    GameDesc g = empty_game();
    g.prom_size = 32;
    g.prom_loads[0] = {"big", 4, 0, 8, 0};   // a file larger than its pieces is fine
    uint64_t before = bytes_read_so_far();
    uint8_t* region = rom_load_region(dir_.c_str(), &g);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region[0], 5);
    EXPECT_EQ(region[7], 12);
    EXPECT_EQ(region[8], 0);
    std::free(region);
    EXPECT_LT(bytes_read_so_far() - before, uint64_t{1} << 20);

    // A sprite pair that cannot fit its region is refused unread.
    g.crom_size = 64;
    g.crom_pairs[0] = {"big", "big"};
    before = bytes_read_so_far();
    EXPECT_EQ(rom_load_interleaved(dir_.c_str(), &g), nullptr);
    EXPECT_LT(bytes_read_so_far() - before, uint64_t{1} << 20);

    size_t size = 0;
    before = bytes_read_so_far();
    uint8_t* head = rom_load_head(dir_.c_str(), "big", 8, &size);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(head[7], 8);
    std::free(head);
    EXPECT_LT(bytes_read_so_far() - before, uint64_t{1} << 20);
    // A file shorter than the limit loads whole.
    head = rom_load_head(dir_.c_str(), "c_small", 100, &size);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(size, 8u);
    std::free(head);
}

TEST_F(RomTest, SamplesKeepNoMoreThanTheSampleSpace) {
    // The chip addresses 16 MB over the files end to end. Sparse files: 12
    // MB, 12 MB and 1 GB, of which 12 MB, 4 MB and nothing can be reached.
    write("v1", ramp(16, 1));
    fs::resize_file(dir_ / "v1", 12u << 20);
    write("v2", ramp(16, 0x40));
    fs::resize_file(dir_ / "v2", 12u << 20);
    write("v3", ramp(16, 0x80));
    fs::resize_file(dir_ / "v3", uint64_t{1} << 30);
    GameDesc g = empty_game();
    g.vrom_files[0] = "v1";
    g.vrom_files[1] = "v2";
    g.vrom_files[2] = "v3";
    uint8_t* images[8] = {};
    size_t sizes[8] = {};
    const uint64_t before = bytes_read_so_far();
    ASSERT_EQ(rom_load_samples(dir_.c_str(), &g, images, sizes), 3);
    EXPECT_LT(bytes_read_so_far() - before, (uint64_t{16} << 20) + (1u << 20));
    EXPECT_EQ(sizes[0], 12u << 20);
    EXPECT_EQ(sizes[1], 4u << 20);
    EXPECT_EQ(sizes[0] + sizes[1], kSampleSpaceBytes);
    EXPECT_EQ(sizes[2], 0u);
    EXPECT_EQ(images[0][15], 16);
    EXPECT_EQ(images[1][0], 0x40);
    for (int i = 0; i < 3; ++i) std::free(images[i]);

    // Past the end a file still has to be there.
    g.vrom_files[3] = "nope";
    testing::internal::CaptureStderr();
    EXPECT_EQ(rom_load_samples(dir_.c_str(), &g, images, sizes), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot open " + (dir_ / "nope").string() + "\n");
}
