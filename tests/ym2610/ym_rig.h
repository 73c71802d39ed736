// Test rig for the YM2610: a host that serves sample memory from a buffer
// and records the time-keeping requests, register helpers that go through
// the chip's four ports, and measurements taken from the output streams.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/ym2610/ym2610.h"

namespace ymtest {

constexpr double kFs = 8000000.0 / 144.0;  // FM sample rate

struct TimerCall {
    uint32_t tnum;
    int32_t clocks;
};

class Host : public ymfm::ymfm_interface {
public:
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 20, 0);
    std::vector<TimerCall> timer_calls;
    std::vector<bool> irq_changes;
    std::vector<uint32_t> busy_calls;
    bool busy = false;
    int reads_a = 0, reads_b = 0;

    void ymfm_set_timer(uint32_t tnum, int32_t clocks) override { timer_calls.push_back({tnum, clocks}); }
    void ymfm_set_busy_end(uint32_t clocks) override { busy_calls.push_back(clocks); }
    bool ymfm_is_busy() override { return busy; }
    void ymfm_update_irq(bool asserted) override { irq_changes.push_back(asserted); }
    uint8_t ymfm_external_read(ymfm::access_class type, uint32_t address) override {
        if (type == ymfm::ACCESS_ADPCM_A) reads_a++;
        else if (type == ymfm::ACCESS_ADPCM_B) reads_b++;
        else return 0;
        return address < mem.size() ? mem[address] : 0;
    }
    void expire(uint32_t tnum) { m_engine->engine_timer_expired(tnum); }
};

struct Streams {
    std::vector<int32_t> l, r, ssg;
};

struct Rig {
    Host host;
    std::unique_ptr<ymfm::ym2610> chip;

    explicit Rig(uint8_t mask = 0x36) {
        chip = std::make_unique<ymfm::ym2610>(host, mask);
        chip->set_fidelity(ymfm::OPN_FIDELITY_MED);
        chip->reset();
    }
    void w0(uint8_t addr, uint8_t data) {
        chip->write(0, addr);
        chip->write(1, data);
    }
    void w1(uint8_t addr, uint8_t data) {
        chip->write(2, addr);
        chip->write(3, data);
    }
    // Register write to chip channel slot c (1, 2, 4, 5) at base + offset.
    void wch(int c, uint8_t base, uint8_t data) {
        if (c < 3) w0(uint8_t(base + c), data);
        else w1(uint8_t(base + c - 3), data);
    }
    // Operator register, op = 0..3 for S1, S2, S3, S4.
    void wop(int c, int op, uint8_t base, uint8_t data) {
        static const uint8_t reg_k[4] = {0, 2, 1, 3};  // S1, S3, S2, S4 order
        wch(c, uint8_t(base + 4 * reg_k[op]), data);
    }
    void freq(int c, uint16_t fnum, int block) {
        wch(c, 0xA4, uint8_t((block << 3) | (fnum >> 8)));
        wch(c, 0xA0, uint8_t(fnum & 0xFF));
    }
    // Every operator of the channel at instant attack, no decay, fastest
    // release, silent (TL 127) unless given a level later.
    void plain_channel(int c, int alg = 7, int fb = 0) {
        for (int op = 0; op < 4; op++) {
            wop(c, op, 0x30, 0x01);
            wop(c, op, 0x40, 0x7F);
            wop(c, op, 0x50, 0x1F);
            wop(c, op, 0x60, 0x00);
            wop(c, op, 0x70, 0x00);
            wop(c, op, 0x80, 0x0F);
            wop(c, op, 0x90, 0x00);
        }
        wch(c, 0xB0, uint8_t((fb << 3) | alg));
        wch(c, 0xB4, 0xC0);
    }
    void key(int c, uint8_t op_bits) {
        const uint8_t code = uint8_t(c < 3 ? c : 4 + (c - 3));
        w0(0x28, uint8_t((op_bits << 4) | code));
    }
    Streams run(size_t n) {
        Streams s;
        s.l.resize(n);
        s.r.resize(n);
        s.ssg.resize(n);
        ymfm::ym2610::output_data out;
        for (size_t i = 0; i < n; i++) {
            chip->generate(&out, 1);
            s.l[i] = out.data[0];
            s.r[i] = out.data[1];
            s.ssg[i] = out.data[2];
        }
        return s;
    }
};

// Frequency of a signal from its upward crossings of `level`, interpolated
// between samples, over the span from the first to the last crossing.
inline double measure_freq(const std::vector<int32_t>& x, double level = 0.0, size_t from = 0) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < x.size(); i++) {
        const double a = x[i - 1] - level, b = x[i] - level;
        if (a < 0 && b >= 0) {
            const double t = double(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            count++;
        }
    }
    if (count < 2) return 0.0;
    return (count - 1) * kFs / (last - first);
}

inline int32_t peak(const std::vector<int32_t>& x, size_t from = 0, size_t to = SIZE_MAX) {
    int32_t p = 0;
    for (size_t i = from; i < x.size() && i < to; i++) p = std::max(p, std::abs(x[i]));
    return p;
}

}  // namespace ymtest
