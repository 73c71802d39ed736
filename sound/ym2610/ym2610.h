// Yamaha YM2610 (OPNB) sound chip: four FM channels, the SSG, six ADPCM-A
// channels and one ADPCM-B channel, as found on the Neo Geo MVS sound board.
//
// Host side: four ports (offset 0 address / status 0, 1 data / SSG register
// read-back, 2 address of part 1 / status 1 with the ADPCM end flags, 3 data of
// part 1), a reset, and generate, which makes output samples on demand. Each
// output sample carries three streams: 0 FM and ADPCM left, 1 FM and ADPCM
// right (both clamped to 16 bits), 2 the SSG's mono unipolar output
// (0..32764), which the board mixes in.
//
// Timing model: one output sample per FM sample, i.e. per 144 master clocks
// (55,555 Hz at 8 MHz), whatever the fidelity; the fidelity only selects how
// the SSG, which steps 4.5 times per FM sample, is reduced to that rate
// (averaged for MED and MAX, point-sampled for MIN). The result is that of
// evaluating everything sample by sample in the chip's own order (keys,
// envelope tick, LFO, operators, ADPCM); register writes take effect at the
// next sample. Since nothing is written during a generate call, generate
// works in blocks: the FM unit channel by channel, the SSG from one audible
// event to the next. Asking for many samples at once is much cheaper than
// asking for one at a time; generate_reference keeps the plain
// sample-by-sample evaluation to check that against.
//
// Time-keeping is left to the host through ymfm_interface: the chip asks the
// host to start and stop its two timers and to time its busy flag, and the
// host reports overflows with engine_timer_expired. With the interface's
// default hooks the timers never run, status 0 never shows a timer flag or
// busy, and the interrupt output stays idle.
//
// Left out: the YM2610B's two extra FM channels (channel slots 0 and 3 are
// never mixed, whatever the channel mask says), the free-running Timer B
// prescaler phase (timer periods are whole), and the register write pipeline
// delays inside the chip.
#pragma once

#include <cstdint>

#include "sound/ym2610/ym_adpcm.h"
#include "sound/ym2610/ym_fm.h"
#include "sound/ym2610/ym_ssg.h"
#include "sound/ym2610/ymfm_interface.h"

namespace ymfm {

enum opn_fidelity : uint8_t {
    OPN_FIDELITY_MAX = 0,
    OPN_FIDELITY_MIN = 1,
    OPN_FIDELITY_MED = 2,
    OPN_FIDELITY_DEFAULT = OPN_FIDELITY_MAX
};

class ym2610 : private ymfm_engine_callbacks {
public:
    static constexpr uint32_t OUTPUTS = 3;
    using output_data = ymfm_output<OUTPUTS>;

    // Master clocks the chip stays busy after a data write.
    static constexpr uint32_t BUSY_CLOCKS = 192;

    // channel_mask: bit c set = FM channel slot c is mixed into the outputs
    // (the YM2610's channels are slots 1, 2, 4 and 5: mask 0x36).
    explicit ym2610(ymfm_interface& intf, uint8_t channel_mask = 0x36);

    void set_fidelity(opn_fidelity fidelity) { m_fidelity = fidelity; }
    // Output samples per second for a master clock.
    uint32_t sample_rate(uint32_t input_clock) const { return input_clock / 144; }

    void reset();

    uint8_t read(uint32_t offset);
    uint8_t read_status();
    uint8_t read_data();
    uint8_t read_status_hi();
    uint8_t read_data_hi() { return 0; }

    void write(uint32_t offset, uint8_t data);
    void write_address(uint8_t data);
    void write_data(uint8_t data);
    void write_address_hi(uint8_t data);
    void write_data_hi(uint8_t data);

    void generate(output_data* output, uint32_t numsamples = 1);
    // The same samples made the straightforward way: every step of every
    // operator and SSG generator, sample by sample and tick by tick. Slow;
    // kept as the reference the fast path is checked against. The two may be
    // mixed freely on one chip.
    void generate_reference(output_data* output, uint32_t numsamples = 1);

private:
    void engine_timer_expired(uint32_t tnum) override;
    void engine_check_interrupts() override;
    void engine_mode_write(uint8_t data) override;

    void write_reg(int part, uint8_t addr, uint8_t data);
    // One sample, every unit in the chip's order; reference: the SSG ticked
    // one tick at a time.
    void generate_sample(output_data& out, bool reference);
    int32_t timer_a_clocks() const;
    int32_t timer_b_clocks() const;

    ymfm_interface& m_intf;
    uint8_t m_channel_mask;
    opn_fidelity m_fidelity = OPN_FIDELITY_DEFAULT;
    uint8_t m_address = 0;      // latched register address
    uint8_t m_part = 0;         // part the address was written through
    uint8_t m_regs[0x30] = {};  // part 0 global registers 0x20..0x2F (timers, mode)
    uint8_t m_mode = 0;         // last 0x27 value
    uint8_t m_timer_flags = 0;  // status 0 bits 0 (A) and 1 (B)
    bool m_irq = false;
    YmFm m_fm{};
    YmSsg m_ssg{};
    YmAdpcmA m_adpcm_a{};
    YmAdpcmB m_adpcm_b{};
    YmAdpcmFlags m_flags{};
};

}  // namespace ymfm
