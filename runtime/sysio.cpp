// The board's system registers in 0x300000-0x3FFFFF, byte-wide, decoded by
// 128 KB region and by address bit 0: the joysticks and status buttons,
// the watchdog, the sound latches, the system latch, and the serial
// calendar clock (a uPD4990-style chip: 4-bit command register, 48-bit time
// shift register, TP square-wave output).
//
// Timing: the inputs change once per frame (latched by the frame loop).
// The clock's TP output and its idle data output are square waves computed
// from the 68000 cycle count at the moment of the read, so they need no
// event; the time of day is the host's, read when the guest latches it.
// Not modelled: setting the clock (a time shifted in is never stored),
// the chip's hold and test modes, and coin lockouts and counters.
#include "runtime/sysio.h"

#include <ctime>

#include "runtime/exec.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "sound/audio.h"
#include "video/palette.h"

namespace {

struct RtcState {
    int32_t data_in;
    int32_t clock;
    int32_t strobe;
    uint8_t cmd_shift;
    uint8_t command;
    uint64_t time_shift;
    int64_t tp_half_period;
};

constexpr int64_t kCpuHz = 12000000;
constexpr int64_t kHalfSecond = kCpuHz / 2;
constexpr int64_t kResetTpHalfPeriod = (kCpuHz / 64) / 2;
// Commands 4-7 give a rate in Hz, 8-11 a period in seconds.
constexpr int64_t rtc_tp_table[8] = {64, 256, 2048, 4096, 1, 10, 30, 60};

bool rtc_fixed;          // a test has fixed the calendar
uint64_t rtc_fixed_bcd;  // the moment it reads then

InputState inputs;
int32_t cabinet_flag;
RtcState rtc;

uint8_t status_a() {
    uint8_t v = 0x38;
    if (!inputs.coin1) v |= 0x01;
    if (!inputs.coin2) v |= 0x02;
    if (!inputs.service) v |= 0x04;
    const int64_t now = cpu_now();
    if ((now / rtc.tp_half_period) & 1) v |= 0x40;
    const bool data_out = rtc.command == 1 ? (rtc.time_shift & 1) : ((now / kHalfSecond) & 1);
    if (data_out) v |= 0x80;
    return v;
}

uint8_t status_b() {
    uint8_t v = 0x70;
    if (!inputs.start1) v |= 0x01;
    if (!inputs.select1) v |= 0x02;
    if (!inputs.start2) v |= 0x04;
    if (!inputs.select2) v |= 0x08;
    if (cabinet_flag) v |= 0x80;
    return v;
}

void rtc_write(uint8_t v) {
    rtc.data_in = v & 1;
    const int32_t clock = (v >> 1) & 1;
    const int32_t strobe = (v >> 2) & 1;
    if (clock && !rtc.clock) {
        rtc.cmd_shift = static_cast<uint8_t>((rtc.data_in << 3) | (rtc.cmd_shift >> 1));
        if (rtc.command == 1)
            rtc.time_shift = (static_cast<uint64_t>(rtc.data_in) << 47) | (rtc.time_shift >> 1);
    }
    if (strobe && !rtc.strobe) {
        rtc.command = rtc.cmd_shift & 15;
        if (rtc.command == 3) {
            rtc.time_shift = rtc_now_bcd();
        } else if (rtc.command >= 4 && rtc.command <= 7) {
            rtc.tp_half_period = (kCpuHz / rtc_tp_table[rtc.command - 4]) / 2;
        } else if (rtc.command >= 8 && rtc.command <= 11) {
            rtc.tp_half_period = rtc_tp_table[rtc.command - 4] * kHalfSecond;
        }
    }
    rtc.clock = clock;
    rtc.strobe = strobe;
}

void system_latch_write(uint32_t address) {
    const int state = (address & 0x10) ? 0 : 1;
    switch ((address >> 1) & 7) {
        case 1:
            memmap_select_vectors(state);
            break;
        case 5:
            video_select_fix(state);
            audio_select_rom(state);
            break;
        case 6:
            memmap_lock_backup_ram(state);
            break;
        case 7:
            palette_select_bank(state);
            break;
        default:
            break;
    }
}

constexpr uint64_t bcd(int v) { return static_cast<uint64_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

uint8_t sysio_read(uint32_t address) {
    const bool odd = address & 1;
    switch (address & 0xFE0000) {
        case 0x300000:
            if (!odd) return static_cast<uint8_t>(~inputs.p1);
            if (address & 0x80) return inputs.test ? 0x3F : 0xBF;
            return 0xFF;
        case 0x320000:
            return odd ? status_a() : sound_reply_read();
        case 0x340000:
            return odd ? 0xFF : static_cast<uint8_t>(~inputs.p2);
        case 0x380000:
            return odd ? 0xFF : status_b();
        default:
            return 0xFF;
    }
}

void sysio_write(uint32_t address, uint8_t value) {
    const bool odd = address & 1;
    switch (address & 0xFE0000) {
        case 0x300000:
            if (odd) watchdog_kick();
            break;
        case 0x320000:
            if (!odd) sound_command_write(value);
            break;
        case 0x380000:
            if (odd && (address & 0x7F) == 0x51) rtc_write(value);
            break;
        case 0x3A0000:
            if (odd) system_latch_write(address);
            break;
        default:
            break;
    }
}

void sysio_reset(int cabinet) {
    cabinet_flag = cabinet;
    inputs = InputState{};
    rtc = RtcState{};
    rtc.tp_half_period = kResetTpHalfPeriod;
    rtc.time_shift = rtc_now_bcd();
}

void sysio_set_inputs(const InputState* in) { inputs = *in; }

uint64_t rtc_bcd_from_tm(const std::tm& t) {
    return bcd(t.tm_sec) | bcd(t.tm_min) << 8 | bcd(t.tm_hour) << 16 | bcd(t.tm_mday) << 24 |
           static_cast<uint64_t>(t.tm_wday) << 32 | static_cast<uint64_t>(t.tm_mon + 1) << 36 |
           bcd(t.tm_year % 100) << 40;
}

void rtc_fix_time(uint64_t bcd) {
    rtc_fixed = true;
    rtc_fixed_bcd = bcd;
}

void rtc_use_host_time() { rtc_fixed = false; }

uint64_t rtc_now_bcd() {
    if (rtc_fixed) return rtc_fixed_bcd;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return rtc_bcd_from_tm(local);
}
