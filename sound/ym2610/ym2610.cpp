#include "sound/ym2610/ym2610.h"

namespace ymfm {

ym2610::ym2610(ymfm_interface& intf, uint8_t channel_mask)
    : m_intf(intf), m_channel_mask(channel_mask) {
    // Only the state is initialised here: the host object may still be under
    // construction, so none of its hooks are called.
    m_intf.m_engine = this;
    fm_reset(m_fm, m_channel_mask);
    ssg_reset(m_ssg);
    adpcm_a_reset(m_adpcm_a);
    adpcm_b_reset(m_adpcm_b);
}

void ym2610::reset() {
    if (m_mode & 1) m_intf.ymfm_set_timer(0, -1);
    if (m_mode & 2) m_intf.ymfm_set_timer(1, -1);
    m_address = 0;
    m_part = 0;
    for (uint8_t& r : m_regs) r = 0;
    m_mode = 0;
    m_timer_flags = 0;
    fm_reset(m_fm, m_channel_mask);
    ssg_reset(m_ssg);
    adpcm_a_reset(m_adpcm_a);
    adpcm_b_reset(m_adpcm_b);
    m_flags = YmAdpcmFlags{};
    if (m_irq) {
        m_irq = false;
        m_intf.ymfm_update_irq(false);
    }
}

uint8_t ym2610::read(uint32_t offset) {
    switch (offset & 3) {
    case 0: return read_status();
    case 1: return read_data();
    case 2: return read_status_hi();
    default: return read_data_hi();
    }
}

uint8_t ym2610::read_status() {
    return uint8_t(m_timer_flags | (m_intf.ymfm_is_busy() ? 0x80 : 0));
}

uint8_t ym2610::read_data() {
    // Only the SSG registers read back; the rest of the chip is write-only.
    if (m_part == 0 && m_address < 0x0E) return m_ssg.regs[m_address];
    return 0;
}

uint8_t ym2610::read_status_hi() {
    return m_flags.flags;
}

void ym2610::write(uint32_t offset, uint8_t data) {
    switch (offset & 3) {
    case 0: write_address(data); break;
    case 1: write_data(data); break;
    case 2: write_address_hi(data); break;
    default: write_data_hi(data); break;
    }
}

void ym2610::write_address(uint8_t data) {
    m_address = data;
    m_part = 0;
}

void ym2610::write_address_hi(uint8_t data) {
    m_address = data;
    m_part = 1;
}

void ym2610::write_data(uint8_t data) {
    // Data must go through the port of the part its address was latched by.
    if (m_part != 0) return;
    write_reg(0, m_address, data);
    m_intf.ymfm_set_busy_end(BUSY_CLOCKS);
}

void ym2610::write_data_hi(uint8_t data) {
    if (m_part != 1) return;
    write_reg(1, m_address, data);
    m_intf.ymfm_set_busy_end(BUSY_CLOCKS);
}

void ym2610::write_reg(int part, uint8_t addr, uint8_t data) {
    if (part == 1) {
        if (addr < 0x30) adpcm_a_write(m_adpcm_a, addr, data);
        else fm_write(m_fm, 1, addr, data);
        return;
    }
    if (addr < 0x10) {
        ssg_write(m_ssg, addr, data);
    } else if (addr < 0x1C) {
        adpcm_b_write(m_adpcm_b, m_flags, addr, data);
    } else if (addr == 0x1C) {
        // A set bit clears its end flag and keeps it from being raised.
        m_flags.mask = data & 0xBF;
        m_flags.flags &= uint8_t(~m_flags.mask);
    } else if (addr >= 0x20 && addr < 0x30) {
        m_regs[addr] = data;
        if (addr == 0x27) m_intf.ymfm_sync_mode_write(data);
        else fm_write(m_fm, 0, addr, data);
    } else if (addr >= 0x30) {
        fm_write(m_fm, 0, addr, data);
    }
}

int32_t ym2610::timer_a_clocks() const {
    const int32_t ta = (m_regs[0x24] << 2) | (m_regs[0x25] & 3);
    return 144 * (1024 - ta);
}

int32_t ym2610::timer_b_clocks() const {
    return 2304 * (256 - m_regs[0x26]);
}

void ym2610::engine_mode_write(uint8_t data) {
    const uint8_t old = m_mode;
    m_mode = data;
    if (data & 0x10) m_timer_flags &= uint8_t(~1);
    if (data & 0x20) m_timer_flags &= uint8_t(~2);
    fm_set_c2_mode(m_fm, data >> 6);
    // Only a load bit going from 0 to 1 (re)starts its timer.
    if ((data & 1) && !(old & 1)) m_intf.ymfm_set_timer(0, timer_a_clocks());
    else if (!(data & 1) && (old & 1)) m_intf.ymfm_set_timer(0, -1);
    if ((data & 2) && !(old & 2)) m_intf.ymfm_set_timer(1, timer_b_clocks());
    else if (!(data & 2) && (old & 2)) m_intf.ymfm_set_timer(1, -1);
    m_intf.ymfm_sync_check_interrupts();
}

void ym2610::engine_timer_expired(uint32_t tnum) {
    if (tnum == 0) {
        if (m_mode & 4) m_timer_flags |= 1;
        // CSM keys slot 2 on every overflow, whatever the flag enable says.
        if ((m_mode >> 6) == 2) fm_csm_key(m_fm);
        if (m_mode & 1) m_intf.ymfm_set_timer(0, timer_a_clocks());
    } else if (tnum == 1) {
        if (m_mode & 8) m_timer_flags |= 2;
        if (m_mode & 2) m_intf.ymfm_set_timer(1, timer_b_clocks());
    }
    m_intf.ymfm_sync_check_interrupts();
}

void ym2610::engine_check_interrupts() {
    const bool irq = m_timer_flags != 0;
    if (irq != m_irq) {
        m_irq = irq;
        m_intf.ymfm_update_irq(irq);
    }
}

namespace {

// The FM and ADPCM sum as the 16-bit output saturates it.
inline int32_t clamp16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

}  // namespace

void ym2610::generate_sample(output_data& out, bool reference) {
    const bool point_ssg = m_fidelity == OPN_FIDELITY_MIN;
    int32_t left = 0, right = 0;
    if (fm_sample(m_fm, left, right)) adpcm_a_tick(m_adpcm_a, m_flags, m_intf);
    adpcm_a_mix(m_adpcm_a, left, right);
    adpcm_b_sample(m_adpcm_b, m_flags, m_intf, left, right);
    out.data[0] = clamp16(left);
    out.data[1] = clamp16(right);
    out.data[2] = reference ? ssg_sample_reference(m_ssg, point_ssg) : ssg_sample(m_ssg, point_ssg);
}

void ym2610::generate(output_data* output, uint32_t numsamples) {
    // A block's set-up does not pay for itself over a sample or two.
    if (numsamples < 4) {
        for (uint32_t i = 0; i < numsamples; i++) generate_sample(output[i], false);
        return;
    }
    // Each unit in turn over a block: they share nothing but the envelope
    // ticks, which also clock ADPCM-A.
    const bool point_ssg = m_fidelity == OPN_FIDELITY_MIN;
    int32_t left[kFmBlockMax], right[kFmBlockMax], ssg[kFmBlockMax];
    uint8_t tick[kFmBlockMax];
    while (numsamples) {
        const uint32_t n = numsamples < kFmBlockMax ? numsamples : kFmBlockMax;
        fm_generate(m_fm, left, right, tick, n);
        adpcm_a_block(m_adpcm_a, m_flags, m_intf, tick, left, right, n);
        adpcm_b_block(m_adpcm_b, m_flags, m_intf, left, right, n);
        ssg_block(m_ssg, ssg, n, point_ssg);
        for (uint32_t i = 0; i < n; i++) {
            output[i].data[0] = clamp16(left[i]);
            output[i].data[1] = clamp16(right[i]);
            output[i].data[2] = ssg[i];
        }
        output += n;
        numsamples -= n;
    }
}

void ym2610::generate_reference(output_data* output, uint32_t numsamples) {
    for (uint32_t i = 0; i < numsamples; i++) generate_sample(output[i], true);
}

}  // namespace ymfm
