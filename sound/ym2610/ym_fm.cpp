#include "sound/ym2610/ym_fm.h"

#include <algorithm>
#include <cstring>

#include "sound/ym2610/ym_tables.h"

namespace ymfm {

namespace {

// Chip channel slot (0..5) to our channel index; slots 0 and 3 do not exist.
constexpr int8_t kSlotToChannel[6] = {-1, 0, 1, -1, 2, 3};
// Channel index to chip channel slot.
constexpr uint8_t kChannelToSlot[4] = {1, 2, 4, 5};
// Register order within a channel is S1, S3, S2, S4.
constexpr uint8_t kRegToOp[4] = {0, 2, 1, 3};
// Special-mode registers 0xA8, 0xA9, 0xAA address S3, S1, S2.
constexpr uint8_t kSpecialRegToOp[3] = {2, 0, 1};
// LFO samples per step, as measured on OPN-family hardware.
constexpr uint16_t kLfoPeriod[8] = {108, 77, 71, 67, 62, 44, 8, 5};

uint8_t key_code(uint16_t fnum, uint8_t block) {
    uint32_t f10 = (fnum >> 10) & 1, f9 = (fnum >> 9) & 1, f8 = (fnum >> 8) & 1, f7 = (fnum >> 7) & 1;
    uint32_t n = (f10 & (f9 | f8 | f7)) | ((f10 ^ 1) & f9 & f8 & f7);
    return uint8_t(4 * block + 2 * f10 + n);
}

// Raw PM term for a PMS/magnitude pair, as a sum of shifted copies of G.
uint32_t pm_term(uint32_t g, uint32_t pms, uint32_t m) {
    const uint32_t g4 = g >> 2, g2 = g >> 1;
    switch (pms) {
    case 0: return 0;
    case 1: return m >= 4 ? g4 : 0;
    case 2: return m >= 6 ? g2 : (m >= 3 ? g4 : 0);
    case 3: return m >= 6 ? g2 + g4 : (m >= 4 ? g2 : (m >= 2 ? g4 : 0));
    case 4:
        if (m == 7) return g;
        if (m == 6) return g2 + g4;
        if (m >= 3) return g2;
        return m == 2 ? g4 : 0;
    default:
        switch (m) {
        case 0: case 1: return 0;
        case 2: return g2;
        case 3: return g2 + g4;
        case 4: case 5: return g;
        case 6: return g + g4;
        default: return g + g2;
        }
    }
}

void update_rates(FmOp& op) {
    const uint32_t ks = op.kc >> (3 - op.ks);
    auto eff = [ks](uint32_t raw) -> uint8_t {
        if (raw == 0) return 0;
        uint32_t r = raw + ks;
        return uint8_t(r > 63 ? 63 : r);
    };
    op.rate[FM_ATTACK] = eff(2u * op.ar);
    op.rate[FM_DECAY] = eff(2u * op.dr);
    op.rate[FM_SUSTAIN] = eff(2u * op.sr);
    op.rate[FM_RELEASE] = eff(4u * op.rr + 2);
}

// Phase increment of one operator for the LFO's PM position p (k >> 2).
void update_inc_at(uint32_t p, const FmChannel& ch, FmOp& op) {
    uint32_t f12 = uint32_t(op.fnum) << 1;
    if (ch.pms != 0) {
        const uint32_t m = (p & 8) ? 7 - (p & 7) : (p & 7);
        uint32_t t = pm_term(op.fnum >> 4, ch.pms, m);
        if (ch.pms > 5) t <<= (ch.pms - 5);
        const uint32_t dpm = t >> 2;
        f12 = (p & 16) ? f12 - dpm : f12 + dpm;
        f12 &= 0xFFF;
    }
    uint32_t inc = (f12 << op.block) >> 2;
    const uint32_t dt = op.dt & 3;
    if (dt != 0) {
        const uint32_t d = fm_detune[op.kc][dt - 1];
        inc = (op.dt & 4) ? inc - d : inc + d;
        inc &= 0x1FFFF;
    }
    const uint32_t m2 = op.mul ? 2u * op.mul : 1u;
    op.inc = (inc * m2) >> 1;
}

// Phase increment for the LFO's present PM position.
void update_inc(const YmFm& fm, const FmChannel& ch, FmOp& op) { update_inc_at(fm.lfo_pm, ch, op); }

// The frequency source of every operator of a channel changed.
void refresh_channel_freq(YmFm& fm, int ci) {
    FmChannel& ch = fm.ch[ci];
    const bool special = ci == 1 && fm.c2_mode != 0;
    for (int o = 0; o < 4; o++) {
        FmOp& op = ch.op[o];
        if (special && o < 3) {
            op.fnum = fm.sp_fnum[o];
            op.block = fm.sp_block[o];
        } else {
            op.fnum = ch.fnum;
            op.block = ch.block;
        }
        op.kc = key_code(op.fnum, op.block);
        update_rates(op);
        update_inc(fm, ch, op);
    }
}

// Envelope part of the final attenuation: the envelope seen through SSG-EG
// inversion plus the total level. Kept current whenever either changes. The
// inversion acts only while the key is on: a released or never keyed slot
// whose hold shape has set the flag again sits at 1023 and must stay silent,
// not read as (512 - 1023) mod 1024 = 513.
inline void refresh_att(FmOp& op) {
    const bool inverted = op.inv && op.eg != FM_RELEASE;
    const uint32_t e0 = inverted ? uint32_t((512 - op.env) & 1023) : uint32_t(op.env);
    op.base_att = e0 + op.tl8;
}

void key_on(FmOp& op) {
    if (op.eg == FM_ATTACK) return;
    op.eg = FM_ATTACK;
    op.phase = 0;
    op.inv = (op.ssg & 8) && (op.ssg & 4);
    if (op.rate[FM_ATTACK] >= 62) op.env = 0;
    refresh_att(op);
}

void key_off(FmOp& op) {
    if (op.eg == FM_RELEASE) return;
    op.eg = FM_RELEASE;
    if (op.inv) {
        op.env = (512 - op.env) & 1023;
        op.inv = 0;
    }
    refresh_att(op);
}

void apply_keys(YmFm& fm) {
    const uint8_t csm = fm.csm_pulse;
    for (int ci = 0; ci < 4; ci++) {
        for (FmOp& op : fm.ch[ci].op) {
            const uint8_t want = op.key_in | (ci == 1 ? csm : 0);
            if (want && !op.key) key_on(op);
            else if (!want && op.key) key_off(op);
            op.key = want;
        }
    }
    // A CSM key lasts one sample: look again next sample to release it.
    fm.key_dirty = csm;
    fm.csm_pulse = 0;
}

// SSG-EG's check at the 512 boundary, every sample while enabled.
void ssg_eg_check(FmOp& op) {
    if (op.env < 512) return;
    const uint8_t shape = op.ssg & 7;
    if (shape & 1) {
        op.inv = ((shape >> 2) ^ (shape >> 1)) & 1;
        if (op.eg != FM_ATTACK) op.env = op.inv ? 512 : 1023;
    } else {
        if (shape & 2) op.inv ^= 1;
        else op.phase = 0;
        if (op.eg == FM_DECAY || op.eg == FM_SUSTAIN) {
            op.eg = FM_ATTACK;
            if (op.rate[FM_ATTACK] >= 62) op.env = 0;
        }
    }
    if (op.eg == FM_RELEASE) op.env = 1023;
    refresh_att(op);
}

inline __attribute__((always_inline)) void eg_step(FmOp& op, uint32_t n) {
    if (op.eg == FM_ATTACK && op.env == 0) op.eg = FM_DECAY;
    if (op.eg == FM_DECAY && op.env >= op.sl_att) op.eg = FM_SUSTAIN;
    const uint32_t r = op.rate[op.eg];
    const uint32_t s = r >> 2;
    uint32_t i;
    if (s < 12) {
        const uint32_t shift = 11 - s;
        if (n & ((1u << shift) - 1)) return;
        i = (n >> shift) & 7;
    } else {
        i = n & 7;
    }
    const int32_t d = fm_eg_inc.v[r][i];
    if (op.eg == FM_ATTACK) {
        // Rates 62 and 63 only act through the instant attack at key-on.
        if (r < 62) op.env += (~op.env * d) >> 4;
    } else if (op.ssg & 8) {
        if (op.env < 512) {
            op.env += 4 * d;
            if (op.env > 1023) op.env = 1023;
        }
    } else {
        op.env += d;
        if (op.env > 1023) op.env = 1023;
    }
    refresh_att(op);
}

// Whether an envelope step can change nothing: a finished release (it only
// climbs and stops at 1023; SSG-EG steps only below 512), or a sustain at a
// rate whose increments are all 0. Neither phase ends by itself.
inline bool eg_stands(const FmOp& op) {
    return (op.eg == FM_RELEASE && op.env >= 1023) || (op.eg == FM_SUSTAIN && op.rate[FM_SUSTAIN] < 2);
}

// The envelope counter bits that must all be 0 on a tick for eg_step to do
// anything: its rate's divider, unless a phase change is due (then every
// tick counts). A standing envelope is looked at once per counter cycle,
// where eg_step leaves it as it is. Holds until eg_step acts or SSG-EG,
// a key or a register write changes the slot.
inline uint32_t eg_wait_mask(const FmOp& op) {
    if (eg_stands(op)) return 0xFFF;
    if ((op.eg == FM_ATTACK && op.env == 0) || (op.eg == FM_DECAY && op.env >= op.sl_att)) return 0;
    const uint32_t s = op.rate[op.eg] >> 2;
    return s < 12 ? (1u << (11 - s)) - 1 : 0;
}

// One operator's 14-bit output for a 10-bit phase (higher bits ignored) and
// a final attenuation on the sine's scale (4 * E).
inline int32_t op_out(uint32_t p, uint32_t att4) {
    return fm_out.v[fm_sine.v[p & 0x3FF] + att4];
}

// LFO AM depth shift by AMS.
constexpr uint8_t kAmShift[4] = {7, 3, 1, 0};

// The LFO's AM value (0..63, a triangle) at its step k.
inline uint32_t lfo_am(uint32_t k) { return k < 64 ? 63 - k : k - 64; }

// An operator's final attenuation on the sine's scale (4 * E): envelope and
// total level, plus the channel's AM value where AM applies, at most 1023.
inline uint32_t final_att(const FmOp& op, uint32_t ch_am) {
    const uint32_t e = op.base_att + (ch_am & op.am_mask);
    return (e > 1023 ? 1023 : e) << 2;
}

// S1's phase modulation from its last two outputs: FB 0 is none, else
// their sum shifted right by 10 - FB.
inline int32_t feedback(uint32_t fb, int32_t fb1, int32_t fb2) { return fb ? (fb1 + fb2) >> (10 - fb) : 0; }

// A channel's voice for one sample from its operators' 10-bit phases: S1
// with its feedback modulation (from feedback, on the last two outputs fb1,
// the latest, and fb2, the one before; both updated here), then S2, S3, S4
// as the algorithm connects them. op(o, p) is operator o's output at phase
// p (higher bits ignored) with its final attenuation. Returns the carrier
// sum. Plain scalars, so that the block loop keeps the voice in registers.
template <int ALG, typename Op>
inline int32_t voice_out(Op op, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, int32_t fbmod, int32_t& fb1,
                         int32_t& fb2) {
    const int32_t o1 = op(0, p1 + fbmod);
    fb2 = fb1;
    fb1 = o1;
    if constexpr (ALG == 0) {
        const int32_t o2 = op(1, p2 + (o1 >> 1));
        const int32_t o3 = op(2, p3 + (o2 >> 1));
        return op(3, p4 + (o3 >> 1)) >> 1;
    } else if constexpr (ALG == 1) {
        const int32_t o2 = op(1, p2);
        const int32_t o3 = op(2, p3 + ((o1 + o2) >> 1));
        return op(3, p4 + (o3 >> 1)) >> 1;
    } else if constexpr (ALG == 2) {
        const int32_t o2 = op(1, p2);
        const int32_t o3 = op(2, p3 + (o2 >> 1));
        return op(3, p4 + ((o1 + o3) >> 1)) >> 1;
    } else if constexpr (ALG == 3) {
        const int32_t o2 = op(1, p2 + (o1 >> 1));
        const int32_t o3 = op(2, p3);
        return op(3, p4 + ((o2 + o3) >> 1)) >> 1;
    } else if constexpr (ALG == 4) {
        const int32_t o2 = op(1, p2 + (o1 >> 1));
        const int32_t o3 = op(2, p3);
        return (o2 >> 1) + (op(3, p4 + (o3 >> 1)) >> 1);
    } else if constexpr (ALG == 5) {
        const int32_t m = o1 >> 1;
        return (op(1, p2 + m) >> 1) + (op(2, p3 + m) >> 1) + (op(3, p4 + m) >> 1);
    } else if constexpr (ALG == 6) {
        return (op(1, p2 + (o1 >> 1)) >> 1) + (op(2, p3) >> 1) + (op(3, p4) >> 1);
    } else {
        return (o1 >> 1) + (op(1, p2) >> 1) + (op(2, p3) >> 1) + (op(3, p4) >> 1);
    }
}

// The same for a channel's operators as they stand (phases already advanced).
template <int ALG>
int32_t channel_out(FmChannel& ch, const uint32_t* att) {
    auto op = [att](int o, uint32_t p) { return op_out(p, att[o]); };
    return voice_out<ALG>(op, ch.op[0].phase >> 10, ch.op[1].phase >> 10, ch.op[2].phase >> 10,
                          ch.op[3].phase >> 10, feedback(ch.fb, ch.fb1, ch.fb2), ch.fb1, ch.fb2);
}

using ChannelOut = int32_t (*)(FmChannel&, const uint32_t*);
constexpr ChannelOut kChannelOut[8] = {channel_out<0>, channel_out<1>, channel_out<2>, channel_out<3>,
                                       channel_out<4>, channel_out<5>, channel_out<6>, channel_out<7>};

}  // namespace

void fm_reset(YmFm& fm, uint8_t channel_mask) {
    fm = YmFm{};
    for (int ci = 0; ci < 4; ci++) {
        FmChannel& ch = fm.ch[ci];
        ch.pan_l = ch.pan_r = 1;
        ch.mixed = (channel_mask >> kChannelToSlot[ci]) & 1;
        for (FmOp& op : ch.op) {
            op.env = 1023;
            op.eg = FM_RELEASE;
            refresh_att(op);
        }
        refresh_channel_freq(fm, ci);
    }
}

void fm_set_c2_mode(YmFm& fm, uint8_t mode) {
    mode &= 3;
    if (mode == fm.c2_mode) return;
    fm.c2_mode = mode;
    refresh_channel_freq(fm, 1);
}

void fm_csm_key(YmFm& fm) {
    fm.csm_pulse = 1;
    fm.key_dirty = 1;
}

void fm_write(YmFm& fm, int part, uint8_t addr, uint8_t data) {
    if (part == 0 && addr < 0x30) {
        if (addr == 0x22) {
            fm.lfo_on = (data >> 3) & 1;
            fm.lfo_rate = data & 7;
            if (!fm.lfo_on) {
                fm.lfo_k = 0;
                fm.lfo_sub = 0;
            }
        } else if (addr == 0x28) {
            const uint32_t off = data & 3;
            if (off == 3) return;
            const int ci = kSlotToChannel[((data >> 2) & 1) * 3 + off];
            if (ci < 0) return;
            for (int o = 0; o < 4; o++) fm.ch[ci].op[o].key_in = (data >> (4 + o)) & 1;
            fm.key_dirty = 1;
        }
        return;
    }
    if (addr < 0x30) return;
    const uint32_t off = addr & 3;
    if (addr < 0xA0) {
        if (off == 3) return;
        const int ci = kSlotToChannel[part * 3 + off];
        if (ci < 0) return;
        FmChannel& ch = fm.ch[ci];
        FmOp& op = ch.op[kRegToOp[(addr >> 2) & 3]];
        switch (addr & 0xF0) {
        case 0x30:
            op.dt = (data >> 4) & 7;
            op.mul = data & 15;
            update_inc(fm, ch, op);
            break;
        case 0x40:
            op.tl8 = uint16_t((data & 0x7F) << 3);
            refresh_att(op);
            break;
        case 0x50:
            op.ks = data >> 6;
            op.ar = data & 31;
            update_rates(op);
            break;
        case 0x60:
            op.am_mask = (data & 0x80) ? ~0u : 0u;
            op.dr = data & 31;
            update_rates(op);
            break;
        case 0x70:
            op.sr = data & 31;
            update_rates(op);
            break;
        case 0x80: {
            const uint32_t sl = data >> 4;
            op.sl_att = uint16_t(sl == 15 ? 992 : 32 * sl);
            op.rr = data & 15;
            update_rates(op);
            break;
        }
        case 0x90:
            fm.ssg_eg_ops -= (op.ssg >> 3) & 1;
            op.ssg = data & 15;
            fm.ssg_eg_ops += (op.ssg >> 3) & 1;
            if (!(op.ssg & 8)) op.inv = 0;
            refresh_att(op);
            break;
        }
        return;
    }
    if (addr >= 0xA8 && addr < 0xB0) {
        // Slot 2's per-operator frequencies exist in part 0 only.
        if (part != 0 || off == 3) return;
        if (addr >= 0xAC) {
            fm.latch_sp = data & 0x3F;
        } else {
            const int o = kSpecialRegToOp[off];
            fm.sp_fnum[o] = uint16_t(((fm.latch_sp & 7) << 8) | data);
            fm.sp_block[o] = (fm.latch_sp >> 3) & 7;
            if (fm.c2_mode) refresh_channel_freq(fm, 1);
        }
        return;
    }
    if (off == 3) return;
    if (addr >= 0xA4 && addr < 0xA8) {
        // Held until the low byte arrives; a lone low byte reuses the latch.
        fm.latch_hi[part] = data & 0x3F;
        return;
    }
    const int ci = kSlotToChannel[part * 3 + off];
    if (ci < 0) return;
    FmChannel& ch = fm.ch[ci];
    if (addr < 0xA4) {
        ch.fnum = uint16_t(((fm.latch_hi[part] & 7) << 8) | data);
        ch.block = (fm.latch_hi[part] >> 3) & 7;
        refresh_channel_freq(fm, ci);
    } else if (addr < 0xB4) {
        ch.fb = (data >> 3) & 7;
        ch.alg = data & 7;
    } else if (addr < 0xB8) {
        ch.pan_l = data >> 7;
        ch.pan_r = (data >> 6) & 1;
        ch.ams = (data >> 4) & 3;
        const uint8_t pms = data & 7;
        if (pms != ch.pms) {
            ch.pms = pms;
            for (FmOp& op : ch.op) update_inc(fm, ch, op);
        }
    }
}

bool fm_sample(YmFm& fm, int32_t& left, int32_t& right) {
    if (fm.key_dirty) apply_keys(fm);

    bool tick = false;
    if (++fm.eg_sub == 3) {
        fm.eg_sub = 0;
        fm.eg_count = (fm.eg_count + 1) & 0xFFF;
        tick = true;
    }

    if (fm.lfo_on && ++fm.lfo_sub >= kLfoPeriod[fm.lfo_rate]) {
        fm.lfo_sub = 0;
        fm.lfo_k = (fm.lfo_k + 1) & 127;
    }
    const uint32_t k = fm.lfo_k;
    const uint32_t am = lfo_am(k);
    if ((k >> 2) != fm.lfo_pm) {
        fm.lfo_pm = k >> 2;
        for (FmChannel& ch : fm.ch)
            if (ch.pms)
                for (FmOp& op : ch.op) update_inc(fm, ch, op);
    }

    if (fm.ssg_eg_ops) {
        for (FmChannel& ch : fm.ch)
            for (FmOp& op : ch.op)
                if (op.ssg & 8) ssg_eg_check(op);
    }
    if (tick) {
        const uint32_t n = fm.eg_count;
        for (FmChannel& ch : fm.ch)
            for (FmOp& op : ch.op) eg_step(op, n);
    }

    int32_t sum_l = 0, sum_r = 0;
    for (FmChannel& ch : fm.ch) {
        const uint32_t ch_am = (2 * am) >> kAmShift[ch.ams];
        uint32_t att[4];
        for (int o = 0; o < 4; o++) {
            FmOp& op = ch.op[o];
            op.phase = (op.phase + op.inc) & 0xFFFFF;
            att[o] = final_att(op, ch_am);
        }
        const int32_t out = kChannelOut[ch.alg](ch, att);
        if (ch.mixed) {
            sum_l += ch.pan_l ? out : 0;
            sum_r += ch.pan_r ? out : 0;
        }
    }
    left += sum_l;
    right += sum_r;
    return tick;
}

namespace {

// What the samples of a block share across the channels: the envelope
// ticks and the LFO's AM value and PM position, sample by sample, and the
// samples at which the latter two change.
struct FmBlockGlobals {
    uint32_t tick0;              // first envelope tick of the block (n or more: none)
    uint32_t egn0;               // the envelope counter at that tick; one more at each tick, every third sample
    uint8_t am[kFmBlockMax];
    uint8_t pm[kFmBlockMax];
    uint32_t pm_before;          // the PM position the increments were built for
    // Samples j at which pm[j] differs from the sample before (pm_before
    // before sample 0), and at which am[j] differs from am[j - 1] (j >= 1),
    // each list ended by n.
    uint16_t pm_steps[kFmBlockMax + 1];
    uint16_t am_steps[kFmBlockMax + 1];
    uint32_t pm_step_count;
};

// Whether LFO AM reaches any of the channel's operators.
bool channel_am(const FmChannel& ch) {
    const uint32_t reach = (2u * 63) >> kAmShift[ch.ams];
    return ((ch.op[0].am_mask | ch.op[1].am_mask | ch.op[2].am_mask | ch.op[3].am_mask) & reach) != 0;
}

// Whether SSG-EG's check may act on one of the channel's operators.
inline bool ssg_eg_due(const FmChannel& ch) {
    bool due = false;
    for (const FmOp& op : ch.op) due |= (op.ssg & 8) && op.env >= 512;
    return due;
}

// The first sample at or after `from` (n when none in the block) whose
// envelope tick finds an operator's wait mask clear. The ticks count up
// from egn0 at tick0, tick0 + 3, ...; each mask is a run of low bits, so
// the first count that clears it is the next multiple of mask + 1.
inline uint32_t next_eg_event(const FmBlockGlobals& g, const uint32_t* wait, uint32_t from, uint32_t n) {
    const uint32_t i = from <= g.tick0 ? 0 : (from - g.tick0 + 2) / 3;
    const uint32_t c = 0u - (g.egn0 + i);
    uint32_t k = c & wait[0];
    k = std::min(k, c & wait[1]);
    k = std::min(k, c & wait[2]);
    k = std::min(k, c & wait[3]);
    const uint32_t at = g.tick0 + 3 * (i + k);
    return at < n ? at : n;
}

// A channel's voice between the samples at which anything acts on its
// operators: the phases (kept in the top 20 bits of a word, so that they
// wrap by themselves) and increments, the final attenuations, S1's
// feedback.
struct VoiceRun {
    uint32_t ph[4], inc[4], att[4];
    uint32_t fb;
    int32_t fb1, fb2;
};

// count samples of the voice into out. A function of its own, so that the
// loop has the registers to itself.
// Without feedback S1 does not wait on its own last outputs: a loop of its
// own for that, since the feedback is the one chain that runs from one
// sample into the next.
template <int ALG, bool FB>
__attribute__((noinline)) void voice_run(VoiceRun& v, int32_t* __restrict out, uint32_t count) {
    // Two phases to a 64-bit word, so that one addition advances both: the
    // carry out of the low one lands in the high one's unused low 12 bits,
    // which hold fewer carries than a block has samples and are dropped.
    uint64_t ph12 = v.ph[0] | uint64_t(v.ph[1]) << 32, ph34 = v.ph[2] | uint64_t(v.ph[3]) << 32;
    const uint64_t in12 = v.inc[0] | uint64_t(v.inc[1]) << 32, in34 = v.inc[2] | uint64_t(v.inc[3]) << 32;
    // Each operator's slice of the output table, from its attenuation on.
    const int16_t* const t[4] = {fm_out.v + v.att[0], fm_out.v + v.att[1], fm_out.v + v.att[2],
                                 fm_out.v + v.att[3]};
    auto op = [&t](int o, uint32_t p) { return int32_t(t[o][fm_sine.v[p & 0x3FF]]); };
    const uint32_t fb_shift = 10 - v.fb;
    int32_t fb1 = v.fb1, fb2 = v.fb2;
    for (uint32_t j = 0; j < count; j++) {
        ph12 += in12;
        ph34 += in34;
        out[j] = voice_out<ALG>(op, uint32_t(ph12) >> 22, uint32_t(ph12 >> 54), uint32_t(ph34) >> 22,
                                uint32_t(ph34 >> 54), FB ? (fb1 + fb2) >> fb_shift : 0, fb1, fb2);
    }
    v.ph[0] = uint32_t(ph12), v.ph[1] = uint32_t(ph12 >> 32) & ~0xFFFu;
    v.ph[2] = uint32_t(ph34), v.ph[3] = uint32_t(ph34 >> 32) & ~0xFFFu;
    v.fb1 = fb1;
    v.fb2 = fb2;
}

// A channel's n samples of voice added to the sides it is panned to, four
// at a time.
void pan(const int32_t* voice, bool to_l, bool to_r, int32_t* left, int32_t* right, uint32_t n) {
    typedef int32_t Four __attribute__((vector_size(16)));
    const Four mask_l = Four{} - Four{to_l, to_l, to_l, to_l}, mask_r = Four{} - Four{to_r, to_r, to_r, to_r};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Four v, l, r;
        std::memcpy(&v, voice + i, sizeof v);
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        l += v & mask_l;
        r += v & mask_r;
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(right + i, &r, sizeof r);
    }
    for (; i < n; i++) {
        left[i] += voice[i] & -int32_t(to_l);
        right[i] += voice[i] & -int32_t(to_r);
    }
}

// A channel's n samples, added to left/right. The steps of fm_sample that
// concern one channel, in its order; the channels share nothing else. The
// voice lives in locals and goes back to the operators only at the samples
// on which the envelope, SSG-EG, the PM position or (with AM) the LFO's AM
// value acts on them; between those the loop is the voice alone. The
// phases are kept in the top 20 bits of a word, so that they wrap by
// themselves.
template <int ALG, bool AM>
void channel_block(FmChannel& ch, const FmBlockGlobals& g, uint32_t n, int32_t* __restrict left,
                   int32_t* __restrict right) {
    const bool pm_moves = g.pm_step_count != 0 && ch.pms != 0;
    // SSG-EG's check acts only at or past the 512 boundary, and between the
    // samples that take the slow way below no envelope moves.
    const bool has_ssg_eg = ((ch.op[0].ssg | ch.op[1].ssg | ch.op[2].ssg | ch.op[3].ssg) & 8) != 0;
    bool ssg_eg = has_ssg_eg && ssg_eg_due(ch);
    const uint32_t am_shift = kAmShift[ch.ams];
    VoiceRun v;
    for (int o = 0; o < 4; o++) {
        v.ph[o] = ch.op[o].phase << 12;
        v.inc[o] = ch.op[o].inc << 12;
    }
    v.fb = ch.fb;
    v.fb1 = ch.fb1;
    v.fb2 = ch.fb2;
    // The final attenuations change only with the envelopes and the LFO's
    // AM value (when AM reaches the channel at all).
    uint32_t am = AM ? g.am[0] : 0;
    uint32_t ch_am = (2u * am) >> am_shift;
    uint32_t wait[4];
    for (int o = 0; o < 4; o++) {
        v.att[o] = final_att(ch.op[o], ch_am);
        wait[o] = eg_wait_mask(ch.op[o]);
    }
    const uint16_t* pm_next = pm_moves ? g.pm_steps : &g.pm_steps[g.pm_step_count];
    const uint16_t* am_next = g.am_steps;
    const auto run = ch.fb ? voice_run<ALG, true> : voice_run<ALG, false>;
    // The voice goes to its own buffer first and is panned in a pass of its
    // own.
    int32_t voice[kFmBlockMax];
    // Runs of the voice from j up to the next sample on which something
    // acts on the operators; at that sample the operators are brought up
    // to date and the next run starts with it.
    uint32_t j = 0;
    uint32_t end = std::min<uint32_t>(next_eg_event(g, wait, 0, n), *pm_next);
    if (AM) end = std::min<uint32_t>(end, *am_next);
    if (ssg_eg) end = 0;
    for (;;) {
        if (end > j) run(v, &voice[j], end - j);
        j = end;
        if (j == n) break;
        for (int o = 0; o < 4; o++) ch.op[o].phase = v.ph[o] >> 12;
        if (j == *pm_next) {
            for (FmOp& op : ch.op) update_inc_at(g.pm[j], ch, op);
            for (int o = 0; o < 4; o++) v.inc[o] = ch.op[o].inc << 12;
            pm_next++;
        }
        if (AM && j == *am_next) am_next++;
        if (ssg_eg) {
            for (int o = 0; o < 4; o++) {
                if (ch.op[o].ssg & 8) ssg_eg_check(ch.op[o]);
                wait[o] = eg_wait_mask(ch.op[o]);
            }
        }
        if (j >= g.tick0 && (j - g.tick0) % 3 == 0) {  // SSG-EG may just have made a slot's envelope due
            const uint32_t egn = (g.egn0 + (j - g.tick0) / 3) & 0xFFF;
            for (int o = 0; o < 4; o++) {
                if (egn & wait[o]) continue;  // eg_step would change nothing
                eg_step(ch.op[o], egn);
                wait[o] = eg_wait_mask(ch.op[o]);
            }
        }
        if (has_ssg_eg) ssg_eg = ssg_eg_due(ch);
        if (AM) am = g.am[j];
        ch_am = (2u * am) >> am_shift;
        for (int o = 0; o < 4; o++) {
            v.ph[o] = ch.op[o].phase << 12;
            v.att[o] = final_att(ch.op[o], ch_am);
        }
        end = std::min<uint32_t>(next_eg_event(g, wait, j + 1, n), *pm_next);
        if (AM) end = std::min<uint32_t>(end, *am_next);
        if (ssg_eg) end = j + 1;
    }
    for (int o = 0; o < 4; o++) ch.op[o].phase = v.ph[o] >> 12;
    ch.fb1 = v.fb1;
    ch.fb2 = v.fb2;
    pan(voice, ch.mixed && ch.pan_l, ch.mixed && ch.pan_r, left, right, n);
}

// Whether a channel can make nothing but silence until a key or register
// write reaches it: every operator released to the bottom of its envelope
// (where it stands, eg_stands) and without SSG-EG, whose check would still
// act on it. Its final attenuations are then at the 1023 limit, where every
// output of the waveform table is 0 whatever the phase or modulation.
bool channel_silent(const FmChannel& ch) {
    for (const FmOp& op : ch.op) {
        if (op.eg != FM_RELEASE || op.env < 1023 || (op.ssg & 8)) return false;
    }
    return true;
}

// n samples of a silent channel: what channel_block would change, without
// the voice. The phases advance, in runs of the increments that the PM
// position gives; S1's feedback history takes the zeros of its outputs.
void channel_skip(FmChannel& ch, const FmBlockGlobals& g, uint32_t n) {
    uint32_t from = 0;
    if (ch.pms != 0) {
        for (uint32_t k = 0; k < g.pm_step_count; k++) {
            const uint32_t j = g.pm_steps[k];
            for (FmOp& op : ch.op) op.phase = (op.phase + (j - from) * op.inc) & 0xFFFFF;
            for (FmOp& op : ch.op) update_inc_at(g.pm[j], ch, op);
            from = j;
        }
    }
    for (FmOp& op : ch.op) op.phase = (op.phase + (n - from) * op.inc) & 0xFFFFF;
    ch.fb2 = n >= 2 ? 0 : ch.fb1;
    ch.fb1 = 0;
}

using ChannelBlock = void (*)(FmChannel&, const FmBlockGlobals&, uint32_t, int32_t*, int32_t*);
template <bool AM>
constexpr ChannelBlock kChannelBlock[8] = {channel_block<0, AM>, channel_block<1, AM>, channel_block<2, AM>,
                                           channel_block<3, AM>, channel_block<4, AM>, channel_block<5, AM>,
                                           channel_block<6, AM>, channel_block<7, AM>};

}  // namespace

void fm_generate(YmFm& fm, int32_t* left, int32_t* right, uint8_t* tick, uint32_t n) {
    // Key edges are taken at a sample's start (and a CSM key is let go one
    // sample later): those samples go the plain way.
    while (n && fm.key_dirty) {
        *left = *right = 0;
        *tick++ = fm_sample(fm, *left++, *right++);
        n--;
    }
    if (!n) return;
    FmBlockGlobals g;
    // The envelope ticks: every third sample, the counter one more at each.
    const uint32_t eg_sub = fm.eg_sub;
    g.tick0 = 2 - eg_sub;
    g.egn0 = (fm.eg_count + 1) & 0xFFF;
    for (uint32_t j = 0; j < n; j++) tick[j] = 0;
    uint32_t ticks = 0;
    for (uint32_t j = g.tick0; j < n; j += 3) {
        tick[j] = 1;
        ticks++;
    }
    fm.eg_sub = (eg_sub + n) % 3;
    fm.eg_count = (fm.eg_count + ticks) & 0xFFF;
    for (uint32_t j = 0; j < n; j++) left[j] = right[j] = 0;
    g.pm_before = fm.lfo_pm;
    uint32_t pm = fm.lfo_pm, pm_steps = 0, am_steps = 0;
    if (fm.lfo_on) {
        const uint32_t period = kLfoPeriod[fm.lfo_rate];
        uint32_t sub = fm.lfo_sub, k = fm.lfo_k;
        for (uint32_t j = 0; j < n; j++) {
            if (++sub >= period) {
                sub = 0;
                k = (k + 1) & 127;
            }
            g.am[j] = uint8_t(lfo_am(k));
            g.pm[j] = uint8_t(k >> 2);
            if (g.pm[j] != pm) g.pm_steps[pm_steps++] = uint16_t(j);
            if (j && g.am[j] != g.am[j - 1]) g.am_steps[am_steps++] = uint16_t(j);
            pm = g.pm[j];
        }
        fm.lfo_sub = sub;
        fm.lfo_k = k;
    } else {
        // A stopped LFO holds its step (0 once it has been switched off).
        const uint32_t k = fm.lfo_k;
        std::memset(g.am, int(lfo_am(k)), n);
        std::memset(g.pm, int(k >> 2), n);
        if ((k >> 2) != pm) g.pm_steps[pm_steps++] = 0;
        pm = k >> 2;
    }
    g.pm_steps[pm_steps] = uint16_t(n);
    g.am_steps[am_steps] = uint16_t(n);
    g.pm_step_count = pm_steps;
    for (FmChannel& ch : fm.ch) {
        if (channel_silent(ch)) channel_skip(ch, g, n);
        else (channel_am(ch) ? kChannelBlock<true> : kChannelBlock<false>)[ch.alg](ch, g, n, left, right);
    }
    fm.lfo_pm = pm;
}

}  // namespace ymfm
