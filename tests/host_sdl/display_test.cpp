// The built program asked for a window where there may be no display. Without
// one it must say so and stop, not play unseen for ever; a video driver the
// user named is respected; a real display (Xvfb here) opens the window.
// Every case runs under a hard time limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/run_program.h"
#include "tests/host_sdl/xvfb.h"
#include "tests/runtime/synthetic_roms.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeLimitSeconds = 30;

struct DisplayCase {
    const char* name;
    std::vector<std::string> env;    // on top of an environment with no display and no driver chosen
    std::vector<std::string> args;   // after the ROM path; windowed unless --headless is here
    int code;
    const char* last_line;           // standard error's last line, or null: no "error: " line at all
    bool needs_xvfb = false;
};

bool has_error_line(const std::string& err) {
    return err.rfind("error: ", 0) == 0 || err.find("\nerror: ") != std::string::npos;
}

// SDL draws straight on the console through a DRM device when it finds one,
// which is a display too: there the cases without X11 or Wayland do not apply.
bool has_drm_device() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("card", 0) == 0) return true;
    }
    return false;
}

std::string last_line(const std::string& err) {
    if (err.empty()) return "";
    const size_t start = err.rfind('\n', err.size() - 2);
    return start == std::string::npos ? err : err.substr(start + 1);
}

}  // namespace

TEST(HostDisplay, NoDisplayFailsTheStartUnlessTheDriverWasChosen) {
    const fs::path roms = synthetic::temp_dir("host_display_roms");
    synthetic::write_rom_set(roms, synthetic::kKickLoop);
    const char* xvfb_display = std::getenv("DISPLAY");
    const std::string advice = " (--headless runs without one)\n";
    const DisplayCase cases[] = {
        // No frame limit: without the check this never ends.
        {"no display at all", {}, {}, 1, "error: no display: DISPLAY and WAYLAND_DISPLAY are unset"},
        {"DISPLAY names no server", {"DISPLAY=:4077"}, {}, 1, "error: no display: DISPLAY=:4077 cannot be reached"},
        {"WAYLAND_DISPLAY names no server", {"WAYLAND_DISPLAY=emberdue-no-such-socket"}, {}, 1,
         "error: no display: WAYLAND_DISPLAY=emberdue-no-such-socket cannot be reached"},
        {"both name no server", {"DISPLAY=:4077", "WAYLAND_DISPLAY=emberdue-no-such-socket"}, {}, 1,
         "error: no display: neither DISPLAY=:4077 nor WAYLAND_DISPLAY=emberdue-no-such-socket can be reached"},
        {"headless needs none", {}, {"--headless", "--frames", "3"}, 0, nullptr},
        {"offscreen chosen by the user", {"SDL_VIDEODRIVER=offscreen"}, {"--frames", "3"}, 0, nullptr},
        {"dummy chosen by the user", {"SDL_VIDEODRIVER=dummy"}, {"--frames", "3"}, 0, nullptr},
        {"a display: the window opens", {std::string("DISPLAY=") + (xvfb_display ? xvfb_display : "")},
         {"--frames", "3"}, 0, nullptr, true},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_xvfb && !xvfb_running()) {
            std::printf("skipped \"%s\": Xvfb is not installed or did not start\n", c.name);
            continue;
        }
        if (c.last_line && has_drm_device()) {
            std::printf("skipped \"%s\": this machine has a DRM device SDL may draw on\n", c.name);
            continue;
        }
        ProgramRun run;
        run.args = {EMBERDUE_PATH, "--rom-path", roms.string()};
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.env = environment_with({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                                    "SDL_DISKAUDIOFILE"},
                                   {"SDL_AUDIODRIVER=dummy"});
        run.env.insert(run.env.end(), c.env.begin(), c.env.end());
        run.time_limit_seconds = kTimeLimitSeconds;
        const ProgramOutcome r = run_program(run);
        if (r.timed_out) {
            ADD_FAILURE() << "hung: " << r.err;
            continue;
        }
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.last_line) {
            // Other libraries may complain first (libwayland without
            // XDG_RUNTIME_DIR); the program's own line ends it.
            EXPECT_EQ(last_line(r.err), c.last_line + advice) << r.err;
            EXPECT_EQ(r.err.find("recompiled entry points"), std::string::npos) << "failed before the run: " << r.err;
        } else {
            EXPECT_FALSE(has_error_line(r.err)) << r.err;
            EXPECT_NE(r.err.find("[exec] native blocks"), std::string::npos) << "the exit report: " << r.err;
        }
    }
    fs::remove_all(roms);
}
