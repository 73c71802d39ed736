// Line-renderer cost on a crowded frame: 96 sprites on every visible line
// (chains of full-width 16-pixel sprites, some flipped, tiles picked across
// a 4 MB decoded set), all 381 entries live (the other 285 sit below the
// picture), and every fix column filled. Then the same frame with its
// sprite words rewritten through the VRAM port before every frame, as a
// game uploads them in the vertical blank, and a frame of shrunk chains
// (12-pixel columns, as a landscape is built). Prints nanoseconds per line
// and milliseconds per 224-line frame, the best of several runs, plus an
// empty frame and the start-up tile decoding for comparison.
//
// The crowded frame is timed once more with the 128-bit painters, which
// hosts without AVX2 use.
//
// `video_bench --count SCENE [--narrow]` (crowded, shrunk, uploaded, empty
// or blank: no sprites and a blank fix layer) draws a fixed number of that scene's frames inside
// video_bench_counted_frames and nothing timed, for valgrind
// --tool=callgrind --toggle-collect=video_bench_counted_frames to count the
// host instructions of the drawing alone (bench/video/count.sh does that);
// --narrow with the 128-bit painters.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/types.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/tiles.h"
#include "video/video_regs.h"
#include "video/vram.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t rng_state = 0x12345678;
uint32_t rng() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

uint32_t frame[kScreenWidth * kScreenHeight];

void no_upload() {}

// Best time of `runs` batches of `frames` frames, in nanoseconds per frame;
// `upload` runs before each frame.
double time_frames(int runs, int frames, void (*upload)() = no_upload) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        for (int f = 0; f < frames; ++f) {
            upload();
            for (int line = 0; line < kScreenHeight; ++line) video_render_line(line, frame + line * kScreenWidth);
        }
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / frames;
        best = std::min(best, ns);
    }
    return best;
}

// Chains of four sprites of the given horizontal shrink at the head of
// every 16 entries: 24 chains, 96 sprites.
void build_crowded_scene(int shrink) {
    video_regs_reset();
    for (int j = 0; j < 381; ++j) {
        const bool on_screen = j % 16 < 4 && j / 16 < 24;
        const bool chain = on_screen && j % 16 != 0;
        // Height 32 covers every line; the others are two tiles tall at
        // lines 300-331, scanned and rejected on every visible line.
        vram[0x8000 + j] = static_cast<uint16_t>(shrink << 8 | 0xFF);
        vram[0x8200 + j] = static_cast<uint16_t>(chain ? 0x40 : on_screen ? (0x200 - 20) << 7 | 32 : (0x200 - 300) << 7 | 2);
        vram[0x8400 + j] = static_cast<uint16_t>(((j / 16) * 13 % 300) << 7);
        for (int s = 0; s < 32; ++s) {
            vram[j * 64 + s * 2] = static_cast<uint16_t>(rng());
            vram[j * 64 + s * 2 + 1] = static_cast<uint16_t>((rng() & 0xFF00) | (rng() & 0x3));
        }
    }
    for (int c = 0; c < 40; ++c)
        for (int r = 0; r < 32; ++r) vram[0x7000 + c * 32 + r] = static_cast<uint16_t>(rng() & 0xF0FF);
    render_vram_changed();
}

// The shrink, y and x words written again, as they stand, through the port.
void upload_sprite_words() {
    video_reg_write(0x3C0004, 1);
    for (uint16_t area = 0x8000; area < 0x8600; area += 0x200) {
        video_reg_write(0x3C0000, area);
        for (int j = 0; j < 381; ++j) video_reg_write(0x3C0002, vram[area + j]);
    }
}

uint32_t picture_checksum() {
    uint32_t sum = 0;
    for (uint32_t p : frame) sum = sum * 31 + p;
    return sum;
}

// Returns the milliseconds that the tile decoding took.
double set_up_board() {
    // 16,384 source tiles of noise (2 MB C ROM), real fix and zoom images.
    std::vector<uint8_t> crom(16384 * 128), srom(0x20000), sfix(kSysFixRomBytes), zoom(kZoomTableBytes);
    for (auto& b : crom) b = static_cast<uint8_t>(rng());
    for (auto& b : sfix) b = static_cast<uint8_t>(rng() & rng());
    for (size_t i = 0; i < zoom.size(); ++i) zoom[i] = static_cast<uint8_t>(i);
    auto t0 = Clock::now();
    video_init(crom.data(), crom.size(), srom.data(), srom.size(), sfix.data(), zoom.data(), 0);
    double init_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    for (int i = 0; i < 8192; ++i) palette_write(0x400000 + i * 2, static_cast<uint16_t>(rng()));
    return init_ms;
}

constexpr int kCountedFrames = 20;

}  // namespace

// The counted work; a name of its own for callgrind's --toggle-collect.
extern "C" __attribute__((noinline)) void video_bench_counted_frames(int frames, void (*upload)()) {
    for (int f = 0; f < frames; ++f) {
        upload();
        for (int line = 0; line < kScreenHeight; ++line) video_render_line(line, frame + line * kScreenWidth);
    }
}

int count_scene(const char* scene) {
    set_up_board();
    void (*upload)() = no_upload;
    if (std::strcmp(scene, "crowded") == 0) {
        build_crowded_scene(15);
    } else if (std::strcmp(scene, "uploaded") == 0) {
        build_crowded_scene(15);
        upload = upload_sprite_words;
    } else if (std::strcmp(scene, "shrunk") == 0) {
        build_crowded_scene(11);
    } else if (std::strcmp(scene, "empty") == 0) {
        video_regs_reset();
    } else if (std::strcmp(scene, "blank") == 0) {
        video_regs_reset();
        video_select_fix(0);   // the cartridge fix tiles, all blank here
    } else {
        std::fprintf(stderr, "usage: video_bench [--count crowded|shrunk|uploaded|empty|blank [--narrow]]\n");
        return 2;
    }
    video_bench_counted_frames(kCountedFrames, upload);
    std::printf("counted %s: %d frames of %d lines (picture checksum %08X)\n", scene, kCountedFrames, kScreenHeight,
                picture_checksum());
    video_free();
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[3], "--narrow") == 0) {
        render_use_wide_painters(false);
        --argc;
    }
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) return count_scene(argv[2]);
    if (argc != 1) return count_scene("");

    const double init_ms = set_up_board();

    video_regs_reset();
    const double empty_ns = time_frames(5, 400);

    build_crowded_scene(15);
    const double crowded_ns = time_frames(7, 400);
    const bool wide = render_use_wide_painters(true);   // else the run above was already the 128-bit one
    render_use_wide_painters(false);
    const double narrow_ns = time_frames(7, 400);
    render_use_wide_painters(true);
    // Checksums of the pictures, so the work cannot be optimised away.
    const uint32_t sum = picture_checksum();
    const double uploaded_ns = time_frames(7, 400, upload_sprite_words);

    build_crowded_scene(11);
    const double shrunk_ns = time_frames(7, 400);
    const uint32_t shrunk_sum = picture_checksum();

    std::printf("video line renderer (one core)\n");
    std::printf("  crowded frame: %8.1f ns/line  %6.3f ms/frame  (96 sprites/line, 381 entries, full fix; budget 1 ms)\n",
                crowded_ns / kScreenHeight, crowded_ns / 1e6);
    if (wide) {
        std::printf("  crowded, 128-bit painters:%8.1f ns/line  %6.3f ms/frame  (hosts without AVX2)\n",
                    narrow_ns / kScreenHeight, narrow_ns / 1e6);
    }
    std::printf("  uploaded:      %8.1f ns/line  %6.3f ms/frame  (the crowded frame, its sprite words rewritten before each)\n",
                uploaded_ns / kScreenHeight, uploaded_ns / 1e6);
    std::printf("  shrunk frame:  %8.1f ns/line  %6.3f ms/frame  (96 sprites/line in 12-pixel columns)\n",
                shrunk_ns / kScreenHeight, shrunk_ns / 1e6);
    std::printf("  empty frame:   %8.1f ns/line  %6.3f ms/frame\n", empty_ns / kScreenHeight, empty_ns / 1e6);
    std::printf("  tile decoding: %8.1f ms for a 2 MB C ROM and the 128 KB system fix ROM\n", init_ms);
    std::printf("  (picture checksum %08X, shrunk %08X)\n", sum, shrunk_sum);
    if (crowded_ns / 1e6 >= 1.0) std::printf("  crowded frame over its 1 ms budget\n");
    video_free();
    return 0;
}
