/*
 * Feeds in-memory command lines to parse_options and checks its return value, the fields it leaves
 * in Options and the exact text it writes to stderr. The tests go through parse, which wraps the
 * arguments in an Argv and keeps that alive, because Options holds raw pointers into it. Rejected
 * input is expected to give -1 and one "error: " line followed by the whole usage text. The
 * table-driven tests capture stderr around each call, so accepted input is also shown to print
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/options.h"

namespace {

// Owns the argument strings and presents them as the mutable char** that main would receive. The
// pointers refer to this object's own strings, so the strings must not be changed once the
// constructor has run.
struct Argv {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    explicit Argv(std::vector<std::string> args) : strings(std::move(args)) {
        // The program name goes in before any pointer is taken, since inserting moves the strings
        // and would invalidate data(). Without it the first real argument would sit in argv[0],
        // the slot the parser skips.
        strings.insert(strings.begin(), "emberdue");
        for (auto& s : strings) pointers.push_back(s.data());
    }
    int argc() const { return static_cast<int>(pointers.size()); }
    // No null pointer follows the last argument, so the callee has to stop at argc.
    char** argv() { return pointers.data(); }
};

int parse(std::vector<std::string> args, Options* out) {
    static std::vector<Argv> keep;   // options point into the argument strings
    // When keep grows it moves its Argv elements. Moving a vector hands over its heap buffer, so
    // the string objects stay at the same address and pointers held by earlier Options remain
    // valid. Copying would leave them pointing at destroyed strings. Nothing is ever removed from
    // keep.
    keep.emplace_back(std::move(args));
    return parse_options(keep.back().argc(), keep.back().argv(), out);
}

// Compared character for character after every expected error, so a change to the program's help
// text has to be repeated here.
const char kUsageText[] =
    "usage: emberdue [options]\n"
    "  --rom-path DIR        game ROM files (default: roms)\n"
    "  --bios-path DIR       system ROM files (default: the ROM path)\n"
    "  --bios FILE           system ROM (default: sp-s2.sp1, MVS Asia/Europe)\n"
    "  --headless            no window; run as fast as possible\n"
    "  --record FILE.mp4     pipe frames to ffmpeg\n"
    "  --frames N            stop after N frames\n"
    "  --screenshot N:FILE   save frame N as PNG (repeatable)\n"
    "  --input FILE          scripted input (see docs/running.md)\n"
    "  --interp              run everything in the interpreter\n"
    "  --verify              re-run every recompiled block in the interpreter and compare\n"
    "  --dump-misses FILE    write interpreted entry points for the recompiler\n"
    "  --scale N             window scale (default 3)\n"
    "  --fullscreen          fullscreen, 4:3 letterboxed\n"
    "  --wav FILE            write the audio to a WAV file\n"
    "  --mute                no sound from the window\n";

}  // namespace

TEST(Options, Defaults) {
    Options o;
    ASSERT_EQ(parse({}, &o), 0);
    EXPECT_STREQ(o.rom_path, "roms");
    EXPECT_STREQ(o.bios_path, "roms");
    EXPECT_STREQ(o.bios_file, "sp-s2.sp1");
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.frames, -1);
    // The OR is 0 only if all five flags are 0.
    EXPECT_EQ(o.headless | o.interp | o.verify | o.mute | o.fullscreen, 0);
    EXPECT_EQ(o.record_path, nullptr);
    EXPECT_EQ(o.input_path, nullptr);
    EXPECT_EQ(o.wav_path, nullptr);
    EXPECT_EQ(o.dump_misses_path, nullptr);
    EXPECT_EQ(o.screenshot_count, 0);
}

TEST(Options, EveryOption) {
    Options o;
    // The screenshot's frame 5 has to lie below the 12 given to --frames, or the parse would be
    // refused.
    ASSERT_EQ(parse({"--rom-path", "r", "--bios-path", "b", "--bios", "x.sp1", "--headless", "--record", "o.mp4",
                     "--frames", "12", "--input", "s.txt", "--interp", "--verify", "--dump-misses", "m.txt",
                     "--scale", "2", "--fullscreen", "--wav", "a.wav", "--mute", "--screenshot", "5:p.png"},
                    &o),
              0);
    EXPECT_STREQ(o.rom_path, "r");
    // Differs from the ROM path, which shows that an explicit --bios-path beats the fallback to
    // --rom-path.
    EXPECT_STREQ(o.bios_path, "b");
    EXPECT_STREQ(o.bios_file, "x.sp1");
    EXPECT_STREQ(o.record_path, "o.mp4");
    EXPECT_STREQ(o.input_path, "s.txt");
    EXPECT_STREQ(o.dump_misses_path, "m.txt");
    EXPECT_STREQ(o.wav_path, "a.wav");
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.scale, 2);
    // With flags of 0 or 1 the sum reaches 5 only when all are set; an OR would already pass with
    // one.
    EXPECT_EQ(o.headless + o.interp + o.verify + o.fullscreen + o.mute, 5);
    ASSERT_EQ(o.screenshot_count, 1);
    EXPECT_EQ(o.screenshots[0].frame, 5);
    EXPECT_STREQ(o.screenshots[0].path, "p.png");
}

TEST(Options, ValuesAndOddCases) {
    // Rows with a nonzero result are checked only for their error text, so their frames, scale,
    // rom and bios are placeholders.
    struct Case {
        std::vector<std::string> args;
        int result;
        int frames;
        int scale;
        const char* rom;
        const char* bios;
        std::string error = "";   // the line before the usage text
    };
    const std::string frames_range = ": the frame count must lie in -2147483648..2147483647 (negative: no limit)";
    // 51 times 320 pixels gives the 16,320 noted below; 52 would give 16,640.
    const std::string scale_range = ": the window scale must lie in 1..51";
    // Text without digits counts as 0 for both numeric options, yet only --scale refuses it,
    // because 0 is a valid frame count but lies outside 1..51. The large frame counts probe
    // narrowing to 32 bits: 2147483648 would turn negative and so mean no limit, and the 23-digit
    // value does not even fit in 64 bits.
    const Case cases[] = {
        {{"--rom-path", "g"}, 0, -1, 3, "g", "g"},                 // system files follow the ROM path
        {{"--frames", "abc"}, 0, 0, 3, "roms", "roms"},            // atol: no digits is 0
        {{"--frames", ""}, 0, 0, 3, "roms", "roms"},
        {{"--frames", "-5x"}, 0, -5, 3, "roms", "roms"},           // negative: no limit
        {{"--frames", " +2147483647"}, 0, INT32_MAX, 3, "roms", "roms"},
        {{"--frames", "-2147483648"}, 0, INT32_MIN, 3, "roms", "roms"},
        {{"--frames", "4294967296"}, -1, 0, 0, nullptr, nullptr, "--frames 4294967296" + frames_range},  // wraps to 0
        {{"--frames", "2147483648"}, -1, 0, 0, nullptr, nullptr, "--frames 2147483648" + frames_range},
        {{"--frames", "-2147483649"}, -1, 0, 0, nullptr, nullptr, "--frames -2147483649" + frames_range},
        {{"--frames", "99999999999999999999999"}, -1, 0, 0, nullptr, nullptr,
         "--frames 99999999999999999999999" + frames_range},
        {{"--scale", "2x"}, 0, -1, 2, "roms", "roms"},
        {{"--scale", "51"}, 0, -1, 51, "roms", "roms"},            // 16,320 pixels wide
        {{"--scale", "52"}, -1, 0, 0, nullptr, nullptr, "--scale 52" + scale_range},   // wider than any window
        {{"--scale", "10000000"}, -1, 0, 0, nullptr, nullptr, "--scale 10000000" + scale_range},
        {{"--scale", "0"}, -1, 0, 0, nullptr, nullptr, "--scale 0" + scale_range},
        {{"--scale", "-3"}, -1, 0, 0, nullptr, nullptr, "--scale -3" + scale_range},
        {{"--scale", "x"}, -1, 0, 0, nullptr, nullptr, "--scale x" + scale_range},     // no number: 0, no window
        {{"--rom-path", "--headless"}, 0, -1, 3, "--headless", "--headless"},  // a value takes anything
        {{"--frames", "1", "--frames", "2"}, 0, 2, 3, "roms", "roms"},          // last one wins
        {{"--frames"}, -1, 0, 0, nullptr, nullptr, "--frames needs a value"},   // value option as last argument
        {{"--bogus"}, -1, 0, 0, nullptr, nullptr, "unknown option '--bogus'"},
        {{"word"}, -1, 0, 0, nullptr, nullptr, "unknown option 'word'"},
        {{"--Headless"}, -1, 0, 0, nullptr, nullptr, "unknown option '--Headless'"},   // case-sensitive
        {{"--screenshot", "12"}, -1, 0, 0, nullptr, nullptr, "--screenshot 12: expected N:FILE"},   // no ':'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        Options o;
        testing::internal::CaptureStderr();
        int result = parse(c.args, &o);
        // The capture ends before the first ASSERT, which returns from the test on failure and
        // would otherwise leave stderr redirected.
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, c.result);
        if (result != 0) {
            EXPECT_EQ(err, "error: " + c.error + "\n" + kUsageText);
            continue;
        }
        // Tolerated oddities such as "2x" or "abc" must not produce a warning either.
        EXPECT_EQ(err, "");
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_EQ(o.scale, c.scale);
        EXPECT_STREQ(o.rom_path, c.rom);
        EXPECT_STREQ(o.bios_path, c.bios);
    }
}

TEST(Options, ScreenshotLimitAndEmptyPath) {
    std::vector<std::string> args;
    for (int i = 0; i < 64; ++i) {
        args.push_back("--screenshot");
        // Nothing follows the colon, so the path is an empty string rather than an error.
        args.push_back(std::to_string(i) + ":");
    }
    Options o;
    ASSERT_EQ(parse(args, &o), 0);
    EXPECT_EQ(o.screenshot_count, 64);
    EXPECT_EQ(o.screenshots[63].frame, 63);
    EXPECT_STREQ(o.screenshots[63].path, "");

    // parse takes its arguments by value, so args still holds the 64 accepted pairs and this one
    // becomes the 65th.
    args.push_back("--screenshot");
    args.push_back("64:x.png");
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(args, &o), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("error: --screenshot 64:x.png: at most 64 screenshots\n") + kUsageText);

    // The same Options is used again after holding 64 screenshots, so landing in slot 0 shows that
    // each parse starts from a clean count. The split is at the first colon: "x" has no digits and
    // gives frame 0, and the rest, "a:b.png", is the path.
    ASSERT_EQ(parse({"--screenshot", "x:a:b.png"}, &o), 0);
    EXPECT_EQ(o.screenshots[0].frame, 0);
    EXPECT_STREQ(o.screenshots[0].path, "a:b.png");
}

TEST(Options, ScreenshotFrames) {
    struct Case {
        std::vector<std::string> args;
        int result;
        int frame;
        const char* error = "";   // the line before the usage text
    };
    // The first wrapped value, 4294967298, is 2^32 + 2. A limit of N runs frames 0 to N-1, so with
    // 10 frames 9 is accepted and 10 is not. As the order of the two options makes no difference,
    // this check has to wait until all arguments are read.
    const Case cases[] = {
        {{"--screenshot", "2147483647:f.png"}, 0, INT32_MAX},
        {{"--screenshot", "4294967298:f.png"}, -1, 0,   // would be taken at frame 2
         "--screenshot 4294967298:f.png: the frame must lie in 0..2147483647"},
        {{"--screenshot", "-1:f.png"}, -1, 0, "--screenshot -1:f.png: the frame must lie in 0..2147483647"},
        {{"--frames", "10", "--screenshot", "9:f.png"}, 0, 9},
        {{"--frames", "10", "--screenshot", "10:f.png"}, -1, 0,   // beyond the last frame
         "--screenshot 10:f.png: frame 10 is never reached; --frames 10 runs frames 0..9"},
        {{"--screenshot", "10:f.png", "--frames", "10"}, -1, 0,   // in either order
         "--screenshot 10:f.png: frame 10 is never reached; --frames 10 runs frames 0..9"},
        {{"--frames", "0", "--screenshot", "0:f.png"}, -1, 0,
         "--screenshot 0:f.png: frame 0 is never reached; --frames 0 runs no frame"},
        {{"--frames", "-1", "--screenshot", "100000:f.png"}, 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Options o;
        testing::internal::CaptureStderr();
        const int result = parse(c.args, &o);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, c.result);
        if (result != 0) {
            EXPECT_EQ(err, std::string("error: ") + c.error + "\n" + kUsageText);
            continue;
        }
        ASSERT_EQ(o.screenshot_count, 1);
        EXPECT_EQ(o.screenshots[0].frame, c.frame);
    }
}

// EXPECT_EXIT runs the parse in a child process, so the exit does not end the test program, and
// matches its pattern against the child's stderr. The "--mute" line is the last of the usage text,
// so finding it shows the text was printed that far. The --bogus after the flag is never reached.
TEST(OptionsDeathTest, HelpPrintsUsageAndExitsZero) {
    for (const char* flag : {"--help", "-h"}) {
        Options o;
        EXPECT_EXIT(parse({flag, "--bogus"}, &o), testing::ExitedWithCode(0), "--mute");
    }
    // A bad argument before --help wins: --help is never seen.
    Options o;
    // Captured only to keep the expected error out of the test log; the text is discarded.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse({"--bogus", "--help"}, &o), -1);
    testing::internal::GetCapturedStderr();
}
