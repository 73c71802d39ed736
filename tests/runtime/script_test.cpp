#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/options.h"

namespace {

class ScriptTest : public testing::Test {
protected:
    void SetUp() override {
        std::free(script_items);
        script_items = nullptr;
        script_item_count = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("script_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    int load(const std::string& text) {
        std::ofstream(path_) << text;
        return load_input_script(path_.c_str());
    }

    InputState at(int frame) {
        InputState input{};
        script_apply(frame, &input);
        return input;
    }

    std::string path_;
};

}  // namespace

TEST_F(ScriptTest, LineForms) {
    ASSERT_EQ(load("120 start\n"
                   "100-100 a+b\n"
                   "10 up+right extra words\n"
                   "# a comment line\n"
                   "\n"
                   "garbage line\n"
                   "30-40 p2left+coin # trailing comment\n"
                   "50-45 d\n"
                   "60 +++\n"
                   "70 ++select++test+\n"),
              0);
    ASSERT_EQ(script_item_count, 7);
    EXPECT_EQ(script_items[0].first_frame, 120);
    EXPECT_EQ(script_items[0].last_frame, 125);
    EXPECT_EQ(at(119).start1, 0);
    EXPECT_EQ(at(120).start1, 1);
    EXPECT_EQ(at(125).start1, 1);
    EXPECT_EQ(at(126).start1, 0);
    EXPECT_EQ(at(100).p1, 0x30);
    EXPECT_EQ(at(99).p1, 0);
    EXPECT_EQ(at(101).p1, 0);
    EXPECT_EQ(at(15).p1, 0x09);   // up+right, the rest of the line ignored
    InputState mixed = at(35);
    EXPECT_EQ(mixed.p2, 0x04);
    EXPECT_EQ(mixed.coin1, 1);
    for (int f = 40; f < 56; ++f) EXPECT_EQ(at(f).p1 & 0x80, 0) << "frame " << f;   // 50-45 never active
    InputState nothing = at(62);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&nothing), sizeof nothing), std::string(sizeof nothing, '\0'));
    EXPECT_EQ(at(70).select1, 1);
    EXPECT_EQ(at(70).test, 1);
    EXPECT_EQ(at(70).select2, 0);
}

TEST_F(ScriptTest, EveryButtonName) {
    ASSERT_EQ(load("0-0 up+down+left+right+a+b+c+d\n"
                   "1-1 p2up+p2down+p2left+p2right+p2a+p2b+p2c+p2d\n"
                   "2-2 start+start2+select+coin+coin2+service+test\n"),
              0);
    EXPECT_EQ(at(0).p1, 0xFF);
    EXPECT_EQ(at(1).p2, 0xFF);
    InputState s = at(2);
    EXPECT_EQ(s.start1 + s.start2 + s.select1 + s.coin1 + s.coin2 + s.service + s.test, 7);
    EXPECT_EQ(s.select2, 0);
}

TEST_F(ScriptTest, ErrorsNameFileLineAndButton) {
    struct Case {
        const char* text;
        const char* message;   // after the path
        int items_kept;
    };
    const Case cases[] = {
        {"1 a\n\n3 Start\n", ":3: unknown button 'Start'\n", 1},
        {"10-20\n", ":1: unknown button '-20'\n", 0},   // read as frame 10 with list "-20"
        {"5 a+jump+b\n", ":1: unknown button 'jump'\n", 0},
        // Frame numbers are 32-bit: a larger one is an error, never a wrap
        // to a small frame (4294967396 is 100 modulo 2^32).
        {"1 a\n4294967396 coin\n", ":2: frame number out of range\n", 1},
        {"9223372036854775807 a\n", ":1: frame number out of range\n", 0},
        {"99999999999999999999999999-1 a\n", ":1: frame number out of range\n", 0},
        {"0-2147483648 a\n", ":1: frame number out of range\n", 0},
        {"2147483643 a\n", ":1: frame number out of range\n", 0},   // its sixth frame is 2^31
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(c.text), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), path_ + c.message);
        EXPECT_EQ(script_item_count, c.items_kept);
    }
}

TEST_F(ScriptTest, LongLinesAndLists) {
    // 300 characters: the first 255 are one line, the rest a second line.
    std::string long_line = "1 a" + std::string(252, ' ') + "2 b\n";
    ASSERT_EQ(load(long_line + "9 up"), 0);
    ASSERT_EQ(script_item_count, 3);
    EXPECT_EQ(script_items[1].first_frame, 2);
    EXPECT_EQ(script_items[1].buttons.p1, 0x20);

    // A list cut after 199 characters: "a+a+...+a" where the cut splits "up".
    SetUp();
    std::string list;
    while (list.size() < 197) list += "a+";
    list = list.substr(0, 198) + "up";   // characters 199 and 200 are "u" "p"
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("0 " + list + "\n"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown button 'u'"), std::string::npos);
}

TEST_F(ScriptTest, LargestFramesThatFit) {
    ASSERT_EQ(load("-2147483648--2147483647 a\n2147483642 b\n0-2147483647 c\n"), 0);
    ASSERT_EQ(script_item_count, 3);
    EXPECT_EQ(script_items[0].first_frame, INT32_MIN);
    EXPECT_EQ(script_items[0].last_frame, INT32_MIN + 1);
    EXPECT_EQ(script_items[1].last_frame, INT32_MAX);
    EXPECT_EQ(script_items[2].last_frame, INT32_MAX);
}

TEST_F(ScriptTest, OnlyARegularFileIsRead) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_input_script("/nonexistent/script.txt"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot open /nonexistent/script.txt\n");

    // A FIFO without a writer would block in open, /dev/zero would never
    // end, a directory is no text: each is refused by name, at once.
    const std::string fifo = path_ + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = std::filesystem::temp_directory_path().string();
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_input_script(path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + path + " is not a regular file\n");
    }
    std::filesystem::remove(fifo);
}
