#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/options.h"

namespace {

class ScriptTest : public testing::Test {
protected:
    void SetUp() override {
        script_clear();
        path_ = (std::filesystem::temp_directory_path() /
                 ("script_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    int load(const std::string& text) {
        std::ofstream(path_) << text;
        return load_input_script(path_.c_str());
    }

    InputState at(int64_t frame) {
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
                   "60 +++\n"
                   "70 ++select++test+\n"),
              0);
    ASSERT_EQ(script_item_count, 6);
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
        std::string text;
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
        // A range that never presses anything, a frame before the first:
        // mistakes to name, not lines to drop.
        {"1 a\n200-100 a\n", ":2: frame range 200-100 ends before it starts\n", 1},
        {"0--5 a\n", ":1: frame range 0--5 ends before it starts\n", 0},
        {"-5 a\n", ":1: negative frame number\n", 0},
        {"-5-10 a\n", ":1: negative frame number\n", 0},
        {"-2147483648--2147483647 a\n", ":1: negative frame number\n", 0},
        // Lines are counted as they stand in the file, however long.
        {"# " + std::string(1000, 'x') + "\n1 a\n3 Start\n", ":3: unknown button 'Start'\n", 1},
        {"1 a" + std::string(600, ' ') + "+\n\n3 Start\n", ":3: unknown button 'Start'\n", 1},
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

TEST_F(ScriptTest, LongLinesStayOneLine) {
    const std::string comment = "# " + std::string(300, ' ') + "100 coin";
    struct Case {
        std::string text;
        int items;
        int frame;       // of the last item
        uint8_t p1;      // its player-1 buttons
    };
    const Case cases[] = {
        // A comment runs to the end of its line: its tail is no item.
        {comment + "\n9 up\n", 1, 9, 0x01},
        {"9 up " + comment + "\n", 1, 9, 0x01},
        {comment, 0, 0, 0},                                         // no newline at the end
        // Blanks before the list do not push it onto a line of its own.
        {"1" + std::string(300, ' ') + "a\n", 1, 1, 0x10},
        {"1 a" + std::string(252, ' ') + "2 b\n", 1, 1, 0x10},     // the rest after the list is ignored
        {std::string(1000, ' ') + "7-8 down\n", 1, 7, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        EXPECT_EQ(load(c.text), 0);
        EXPECT_EQ(at(100).coin1, 0);
        EXPECT_EQ(script_item_count, c.items);
        if (c.items == 0 || script_item_count != c.items) continue;
        EXPECT_EQ(script_items[c.items - 1].first_frame, c.frame);
        EXPECT_EQ(script_items[c.items - 1].buttons.p1, c.p1);
    }

    // A list cut after 199 characters: "a+a+...+a" where the cut splits "up".
    SetUp();
    std::string list;
    while (list.size() < 197) list += "a+";
    list = list.substr(0, 198) + "up";   // characters 199 and 200 are "u" "p"
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("0 " + list + "\n"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown button 'u'"), std::string::npos);
}

TEST_F(ScriptTest, ByteOrderMarkIsSkipped) {
    // The mark an editor puts before the first line made that line's number
    // unreadable, and the line was dropped without a word.
    ASSERT_EQ(load("\xEF\xBB\xBF" "5 start\n6 coin\n"), 0);
    ASSERT_EQ(script_item_count, 2);
    EXPECT_EQ(script_items[0].first_frame, 5);
    EXPECT_EQ(at(5).start1, 1);

    SetUp();
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("\xEF\xBB\xBF" "1 jump\n"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path_ + ":1: unknown button 'jump'\n");

    // Only at the very start of the file.
    SetUp();
    ASSERT_EQ(load("1 a\n\xEF\xBB\xBF" "2 b\n"), 0);
    EXPECT_EQ(script_item_count, 1);
}

TEST_F(ScriptTest, LargestFramesThatFit) {
    ASSERT_EQ(load("0-0 a\n2147483642 b\n0-2147483647 c\n2147483647 coin\n2147483643 d\n"), 0);
    ASSERT_EQ(script_item_count, 5);
    EXPECT_EQ(script_items[0].last_frame, 0);
    EXPECT_EQ(script_items[1].last_frame, INT32_MAX);
    EXPECT_EQ(script_items[2].last_frame, INT32_MAX);
    // Six frames where they fit: the last frame that exists ends them.
    EXPECT_EQ(script_items[3].first_frame, INT32_MAX);
    EXPECT_EQ(script_items[3].last_frame, INT32_MAX);
    EXPECT_EQ(script_items[4].last_frame, INT32_MAX);
    EXPECT_EQ(at(INT32_MAX).coin1, 1);
    EXPECT_EQ(at(INT32_MAX).p1, 0x80 | 0x40 | 0x20);
}

TEST_F(ScriptTest, ALargeScriptLoadsWhole) {
    // 2 MB, 200,000 items: every one kept, in file order.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += std::to_string(i * 10) + " a+b\n";
    ASSERT_GT(text.size(), 2000000u);
    ASSERT_EQ(load(text), 0);
    ASSERT_EQ(script_item_count, 200000);
    EXPECT_EQ(script_items[199999].first_frame, 1999990);
    EXPECT_EQ(script_items[199999].last_frame, 1999995);
    EXPECT_EQ(at(1999995).p1, 0x30);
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

// The per-frame view of the script must give exactly what a walk over every
// item gives: random scripts of overlapping ranges, frames in order (as the
// frame loop asks), repeated, skipped ahead and going back.
TEST_F(ScriptTest, ApplyMatchesAWalkOfEveryItem) {
    uint32_t state = 12345;
    auto rng = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto walk = [](int64_t frame) {
        InputState input{};
        for (int32_t i = 0; i < script_item_count; ++i) {
            const ScriptItem& item = script_items[i];
            if (item.first_frame > frame || frame > item.last_frame) continue;
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&item.buttons);
            uint8_t* in = reinterpret_cast<uint8_t*>(&input);
            for (size_t k = 0; k < sizeof input; ++k) in[k] |= b[k];
        }
        return input;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        script_clear();
        std::string text;
        const int lines = 1 + static_cast<int>(rng() % 300);
        for (int i = 0; i < lines; ++i) {
            const uint32_t first = rng() % 500;
            const uint32_t length = rng() % 8 == 0 ? rng() % 1000 : rng() % 40;
            text += std::to_string(first) + "-" + std::to_string(first + length) + " ";
            for (int b = 1 + static_cast<int>(rng() % 3); b > 0; --b)
                text += std::string(script_buttons[rng() % 23].name) + (b > 1 ? "+" : "");
            text += "\n";
        }
        ASSERT_EQ(load(text), 0);
        std::vector<int64_t> frames;
        for (int64_t f = -2; f < 1600; ++f) frames.push_back(f);
        for (int i = 0; i < 300; ++i) {
            const uint32_t r = rng();
            frames.push_back(r % 5 == 0 ? frames.back() : r % 5 == 1 ? frames.back() + r % 50 : r % 1700);
        }
        frames.push_back(INT64_MAX);
        frames.push_back(INT64_MIN);
        for (int64_t f : frames) {
            const InputState got = at(f);
            const InputState want = walk(f);
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "frame " << f;
        }
    }
}
