/*
 * Builds each sound sample by sample: an oscillator or noise source is shaped by a decaying
 * envelope, then to16 clamps and scales it. Oscillator phases, filter memory and noise state are
 * local to a call and carry from one sample to the next, so samples must be computed in order.
 * Calls share no state and may come in any order.
 */
#include "testroms/gen/wave.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Noise {
    uint32_t s = 0x1234567u;
    double next() {
        // Unsigned wraparound is the generator's modulus. The shift drops the low eight bits,
        // which repeat soonest in such a sequence, and leaves 24 bits that map to -1 up to just
        // under 1.
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
};

// Clamping first keeps the result within -30000 to 30000, so the cast cannot overflow.
int16_t to16(double v) {
    if (v > 1.0) v = 1.0;
    if (v < -1.0) v = -1.0;
    return static_cast<int16_t>(std::lround(v * 30000.0));
}

}  // namespace

std::vector<int16_t> wave_kick() {
    int n = static_cast<int>(kAdpcmARate * 0.28);
    std::vector<int16_t> w(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / kAdpcmARate;
        double f = 45.0 + 130.0 * std::exp(-t * 28.0);
        // The pitch falls from 175 Hz towards 45 Hz, so phase is summed step by step; sin(2 * pi *
        // f * t) with a changing f would give the wrong pitch.
        phase += 2 * kPi * f / kAdpcmARate;
        double env = std::exp(-t * 9.0);
        double click = i < 40 ? 0.4 * (1.0 - i / 40.0) : 0.0;
        w[i] = to16(0.95 * env * std::sin(phase) + click);
    }
    return w;
}

std::vector<int16_t> wave_snare() {
    int n = static_cast<int>(kAdpcmARate * 0.22);
    std::vector<int16_t> w(n);
    Noise rnd;
    double lp = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / kAdpcmARate;
        double nz = rnd.next();
        // One-pole low-pass: lp moves 55% of the way to each new noise value, dulling the hiss.
        lp += 0.55 * (nz - lp);
        double tone = std::sin(2 * kPi * 185.0 * t) * std::exp(-t * 30.0);
        w[i] = to16(0.75 * lp * std::exp(-t * 16.0) + 0.5 * tone);
    }
    return w;
}

std::vector<int16_t> wave_hat() {
    int n = static_cast<int>(kAdpcmARate * 0.07);
    std::vector<int16_t> w(n);
    Noise rnd;
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / kAdpcmARate;
        double nz = rnd.next();
        double hp = nz - prev;  // first difference: keeps the hiss
        prev = nz;
        // Two noise values differ by at most 2, so the peak is 0.9 and never clips.
        w[i] = to16(0.45 * hp * std::exp(-t * 60.0));
    }
    return w;
}

std::vector<int16_t> wave_zap() {
    int n = static_cast<int>(kAdpcmARate * 0.18);
    std::vector<int16_t> w(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / kAdpcmARate;
        double f = 1800.0 * std::exp(-t * 14.0) + 200.0;
        phase += 2 * kPi * f / kAdpcmARate;
        double sq = std::sin(phase) > 0 ? 1.0 : -1.0;
        w[i] = to16(0.5 * sq * std::exp(-t * 12.0));
    }
    return w;
}

std::vector<int16_t> wave_choir() {
    // A minor chord sung on "ah": detuned pulse-rich voices through two
    // formant resonators, slow attack and release.
    int n = static_cast<int>(kChoirRate * 1.6);
    std::vector<int16_t> w(n);
    const double notes[] = {220.0, 261.63, 329.63, 440.0};
    double phase[8] = {};
    // Two-pole resonators at the "ah" formants.
    struct Reso {
        double f, bw, y1 = 0, y2 = 0;
        double run(double x) {
            // The bandwidth sets the pole radius: 90 Hz gives about 0.985. Staying below 1 makes
            // the ringing die away.
            double r = std::exp(-kPi * bw / kChoirRate);
            double c = 2 * r * std::cos(2 * kPi * f / kChoirRate);
            double y = x * (1 - r) + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    } f1{750, 90}, f2{1200, 110}, f3{2600, 160};
    for (int i = 0; i < n; ++i) {
        double t = i / kChoirRate;
        double src = 0;
        for (int v = 0; v < 8; ++v) {
            // Each note has two voices, 0.3% flat and 0.4% sharp, which beat slowly: about 1.5 Hz
            // at 220 Hz.
            double det = (v & 1) ? 1.004 : 0.997;
            double vib = 1.0 + 0.004 * std::sin(2 * kPi * 5.2 * t + v);
            phase[v] += notes[v / 2] * det * vib / kChoirRate;
            // Phase counts cycles, not radians; keeping the fraction lets the pulse test below
            // work.
            phase[v] -= std::floor(phase[v]);
            src += (phase[v] < 0.25 ? 1.0 : -0.33);  // narrow pulse: rich in harmonics
        }
        double s = f1.run(src) * 1.0 + f2.run(src) * 0.7 + f3.run(src) * 0.25;
        double env = std::min(1.0, t / 0.25) * (t > 1.1 ? std::exp(-(t - 1.1) * 6.0) : 1.0);
        w[i] = to16(0.22 * s * env);
    }
    return w;
}
