#include "runtime/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/crash.h"
#include "host/host.h"
#include "host/output.h"
#include "host/replace_file.h"
#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "runtime/options.h"
#include "runtime/rom.h"
#include "runtime/sysio.h"
#include "runtime/translation_check.h"
#include "sound/audio.h"
#include "verify/verify.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/video_regs.h"

int64_t watchdog_deadline;
uint32_t framebuffer[kScreenWidth * kScreenHeight];

static StereoFrame audio_frames[kAudioFramesPerTransfer];

void watchdog_kick() {
    watchdog_deadline = cpu_now() + kWatchdogPeriod;
}

void machine_reset() {
    memmap_reset();
    video_regs_reset();
    palette_select_bank(0);
    video_select_fix(1);
    audio_select_rom(1);
    audio_reset();
    cpu_reset();   // after memmap_reset: the vectors come from the vector page
    watchdog_deadline = cycles + kWatchdogPeriod;
}

void run_until(int64_t target) {
    if (cycles >= target) return;
    do {
        int64_t until = target;
        int64_t timer = display_timer_deadline();
        if (timer < until) until = timer;
        if (watchdog_deadline < until) until = watchdog_deadline;
        if (until > cycles) cpu_run(until);
        if (cycles >= display_timer_deadline()) display_timer_expire();
        if (cycles >= watchdog_deadline) {
            pending_irq = 4;
            machine_reset();
        }
    } while (cycles < target);
}

namespace {

constexpr size_t kSysromBytes = 0x20000;
constexpr size_t kSfixBytes = 0x20000;
constexpr size_t kSm1Bytes = 0x20000;
constexpr size_t kZoomBytes = 0x10000;

// The system files other than the system ROM are used as fixed-size
// images; a shorter file would be read past its end.
bool check_min_size(const char* name, const uint8_t* image, size_t size, size_t needed) {
    if (!image || size >= needed) return true;
    std::fprintf(stderr, "error: %s holds %zu bytes, fewer than the %zu it needs\n", name, size, needed);
    return false;
}

struct RomSet {
    uint8_t* prom = nullptr;
    uint8_t* sysrom = nullptr;
    uint8_t* sfix = nullptr;
    uint8_t* sm1 = nullptr;
    uint8_t* zoom = nullptr;
    uint8_t* crom = nullptr;
    uint8_t* srom = nullptr;
    uint8_t* mrom = nullptr;
    size_t sysrom_size = 0, sfix_size = 0, sm1_size = 0, zoom_size = 0, srom_size = 0, mrom_size = 0;
    uint8_t* vroms[8] = {};
    size_t vrom_sizes[8] = {};
    int vrom_count = 0;
};

// The images stay allocated for the whole run (the memory map, the sound
// side and the chip read from them), so a failed start releases nothing.
int load_rom_set(const Options& options, const GameDesc* game, RomSet* set) {
    set->prom = rom_load_region(options.rom_path, game);
    // The system files are used as images of fixed size; a larger file is
    // accepted but read no further than that.
    set->sysrom = rom_load_head(options.bios_path, options.bios_file, kSysromBytes, &set->sysrom_size);
    set->sfix = rom_load_head(options.bios_path, kSfixFile, kSfixBytes, &set->sfix_size);
    set->sm1 = rom_load_head(options.bios_path, kSm1File, kSm1Bytes, &set->sm1_size);
    set->zoom = rom_load_head(options.bios_path, kZoomFile, kZoomBytes, &set->zoom_size);
    set->crom = rom_load_interleaved(options.rom_path, game);
    // Read no further than the fix layer and the Z80 can address (rom.h).
    set->srom = rom_load_head(options.rom_path, game->srom_file, rom_fix_space(game->fix_bank_type), &set->srom_size);
    set->mrom = rom_load_head(options.rom_path, game->mrom_file, kSoundRomSpaceBytes, &set->mrom_size);
    if (!set->prom || !set->sysrom || !set->sfix || !set->sm1 || !set->zoom || !set->crom || !set->srom ||
        !set->mrom) {
        std::fprintf(stderr, "error: missing ROM files; see docs/running.md for the expected set\n");
        return -1;
    }
    if (set->sysrom_size < kSysromBytes) {
        std::fprintf(stderr, "error: %s is not a 128 KB system ROM\n", options.bios_file);
        return -1;
    }
    if (!check_min_size(kSfixFile, set->sfix, set->sfix_size, kSfixBytes) ||
        !check_min_size(kSm1File, set->sm1, set->sm1_size, kSm1Bytes) ||
        !check_min_size(kZoomFile, set->zoom, set->zoom_size, kZoomBytes)) {
        return -1;
    }
    swap_bytes16(set->sysrom, kSysromBytes);
    set->vrom_count = rom_load_samples(options.rom_path, game, set->vroms, set->vrom_sizes);
    return set->vrom_count < 0 ? -1 : 0;
}

void power_on() {
    cycles = 0;
    frame_base_cycle = 0;
    machine_reset();
    watchdog_deadline = cycles + kWatchdogPeriod;
    pending_irq = 4;
}

// Lines 16-239 are drawn as screen rows 0-223, each from the machine state
// at the line's first cycle.
void run_frame() {
    const int64_t base = frame_base_cycle;
    for (int k = 0; k < kLinesPerFrame; ++k) {
        run_until(base + kCyclesPerLine * k);
        if (k >= 16 && k <= 239) video_render_line(k - 16, framebuffer + (k - 16) * kScreenWidth);
        if (k == 240) {
            run_until(base + kVblankCycle);
            video_vblank();
        }
    }
    // The base moves before line 263 runs, so raster reads during that
    // line already count from the next frame.
    frame_base_cycle = base + kCyclesPerFrame;
    run_until(base + kCyclesPerFrame);
}

// False when any of the frame's screenshots could not be written; the run
// goes on, but its exit code will say so.
bool write_screenshots(const Options& options, long frame) {
    bool all_written = true;
    for (int i = 0; i < options.screenshot_count; ++i) {
        const ScreenshotRequest& request = options.screenshots[i];
        if (request.frame != frame) continue;
        if (png_write(request.path, framebuffer, kScreenWidth, kScreenHeight) != 0) {
            replace_write_error(request.path, errno);
            all_written = false;
        } else {
            std::fprintf(stderr, "[trelmor] frame %ld -> %s\n", frame, request.path);
        }
    }
    return all_written;
}

}  // namespace

int runtime_main(int argc, char** argv, const GameDesc* game, const EntryPoint* table, uint64_t count,
                 const EntrySource* source) {
    crash_handler_install();
    host_ignore_sigpipe();

    Options options;
    if (parse_options(argc, argv, &options) != 0) return 2;
    // Before anything is read or written: an output must not replace an input.
    if (options_check_inputs(options, game, argc > 0 ? argv[0] : "emberdue") != 0) return 2;
    if (options.input_path && load_input_script(options.input_path) != 0) return 1;

    static RomSet roms;
    if (load_rom_set(options, game, &roms) != 0) return 1;
    // Refused now rather than after a long run: a miss file that could not
    // be merged at the end would take the run's findings with it.
    if (options.dump_misses_path && dump_misses_check(options.dump_misses_path) != 0) return 1;
    // The same for the screenshots, which are written only when their
    // frame comes; --wav and --record are opened at start-up anyway.
    for (int i = 0; i < options.screenshot_count; ++i) {
        if (replace_check(options.screenshots[i].path) != 0) {
            replace_write_error(options.screenshots[i].path, errno);
            return 1;
        }
    }

    MapperConfig config{roms.prom, game->prom_size, roms.sysrom, 1};
    memmap_init(config);
    sysio_reset(1);
    if (video_init(roms.crom, game->crom_size, roms.srom, roms.srom_size, roms.sfix, roms.zoom,
                   game->fix_bank_type) != 0) {
        std::fprintf(stderr, "error: out of memory decoding the tiles\n");
        return 1;
    }
    std::free(roms.crom);
    roms.crom = nullptr;
    audio_init(roms.mrom, roms.mrom_size, roms.sm1, roms.vroms, roms.vrom_sizes, roms.vrom_count);
    const uint64_t translated = count;
    if (source && !options.interp && count != 0)
        table = translation_current_rows(table, &count, *source,
                                         {roms.prom, game->prom_size, roms.sysrom, options.bios_file});
    const int interp_only = options.interp || count == 0;
    exec_init(table, count, interp_only);
    translation_rows_release();
    exec_set_verify(options.verify);
    // Entry points are noted only where the interpreter takes over from
    // translated code; without any, the empty list would read as "fully
    // native".
    if (options.dump_misses_path && interp_only)
        std::fprintf(stderr,
                     "warning: --dump-misses records nothing in this run: %s, and entry points are noted only "
                     "where the interpreter takes over from translated code\n",
                     options.interp       ? "--interp runs everything in the interpreter"
                     : translated == 0    ? "this build has no translated code"
                                          : "no translated code matches these ROM files");

    // From here on a signal ends the run at a frame boundary, so that the
    // files opened next are completed.
    host_catch_stop_signals();
    // The recording goes to a temporary file until it is complete, so a
    // start that fails at the WAV file replaces no existing recording.
    if (host_open(game->title, options.scale, options.fullscreen, options.headless, options.record_path) != 0) return 1;
    if (options.mute) host_mute();
    if (options.wav_path && wav_open(options.wav_path) != 0) {
        host_abort();
        return 1;
    }

    std::fprintf(stderr, "[trelmor] %s: %zu recompiled entry points%s\n", game->set_name, static_cast<size_t>(count),
                 interp_only ? ", interpreter only" : "");

    power_on();

    bool failed = false;
    for (long j = 0; options.frames < 0 || j < options.frames; ++j) {
        if (host_stop_signal()) break;
        InputState input{};
        if (!host_frame(j == 0 ? nullptr : framebuffer, &input)) break;
        script_apply(j, &input);
        sysio_set_inputs(&input);
        run_frame();
        audio_catch_up();
        int n = audio_drain(audio_frames, kAudioFramesPerTransfer);
        host_audio_out(audio_frames, n);
        if (!write_screenshots(options, j)) failed = true;
    }

    // Every failure was reported where it happened; the exit code sums
    // them up, so that no lost output passes for a good run.
    InputState ignored{};
    host_frame(framebuffer, &ignored);
    print_exec_stats();
    if (options.dump_misses_path && dump_misses(options.dump_misses_path) != 0) failed = true;
    if (host_close() != 0) failed = true;
    video_free();
    return failed ? 1 : 0;
}
