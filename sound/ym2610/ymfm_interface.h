// Host interface of the YM2610 model: the hooks through which the chip asks
// its host for time-keeping services and for its external sample memory.
//
// The chip itself runs no clock of its own: the host decides when samples are
// made (generate), when the two timers expire (engine_timer_expired) and how
// long the chip stays busy after a write. Every hook has a default that keeps
// the corresponding service idle, so a host that only has sample memory to
// offer overrides ymfm_external_read and nothing else:
//   - timers are never started, so no overflow ever reaches the chip;
//   - the busy flag is never set;
//   - the interrupt output goes nowhere;
//   - sample memory reads give 0, writes are dropped.
// Mode writes (register 0x27) and interrupt re-evaluation are routed through
// the host as well, so that a host running the chip on another thread could
// serialise them; the defaults hand them straight back to the chip.
#pragma once

#include <cstdint>

namespace ymfm {

// Who is reading or writing external memory. The YM2610 has two sample
// memory buses (ADPCM-A and ADPCM-B); on a Neo Geo board they may or may not
// be wired to the same ROMs, so the host gets to tell them apart.
enum access_class : uint8_t {
    ACCESS_IO = 0,
    ACCESS_ADPCM_A,
    ACCESS_ADPCM_B,
    ACCESS_PCM,
    ACCESS_CLASSES
};

// One output sample of a chip with N streams, signed 32-bit each.
template <int N>
struct ymfm_output {
    int32_t data[N];
    void clear() {
        for (int i = 0; i < N; i++) data[i] = 0;
    }
};

// The chip side of the host contract: what the host calls back into.
class ymfm_engine_callbacks {
public:
    // Timer tnum (0 = A, 1 = B) has reached its overflow.
    virtual void engine_timer_expired(uint32_t tnum) = 0;
    // Re-evaluate the interrupt output and report changes to the host.
    virtual void engine_check_interrupts() = 0;
    // Apply a write to the timer/mode register 0x27.
    virtual void engine_mode_write(uint8_t data) = 0;

protected:
    ~ymfm_engine_callbacks() = default;
};

class ym2610;

// The host side of the contract. Virtual slots in this order: destructor,
// mode-write sync, interrupt-check sync, set timer, set busy end, is busy,
// update interrupt, external read, external write.
class ymfm_interface {
public:
    ymfm_interface() = default;
    ymfm_interface(const ymfm_interface&) = delete;
    ymfm_interface& operator=(const ymfm_interface&) = delete;
    virtual ~ymfm_interface() = default;

    // A write to register 0x27 is about to take effect.
    virtual void ymfm_sync_mode_write(uint8_t data) { m_engine->engine_mode_write(data); }

    // The chip wants its interrupt output re-evaluated.
    virtual void ymfm_sync_check_interrupts() { m_engine->engine_check_interrupts(); }

    // Start timer tnum so that it expires after duration_in_clocks master
    // clocks (call engine_timer_expired then); a negative duration stops it.
    virtual void ymfm_set_timer(uint32_t /*tnum*/, int32_t /*duration_in_clocks*/) {}

    // The chip becomes busy for this many master clocks from now.
    virtual void ymfm_set_busy_end(uint32_t /*clocks*/) {}

    // Whether the busy period started by the last write is still running.
    virtual bool ymfm_is_busy() { return false; }

    // The /IRQ output changed level.
    virtual void ymfm_update_irq(bool /*asserted*/) {}

    // One byte of external memory (24-bit address space per access class).
    virtual uint8_t ymfm_external_read(access_class /*type*/, uint32_t /*address*/) { return 0; }

    // The YM2610 never writes its sample memory; kept for hosts of the family.
    virtual void ymfm_external_write(access_class /*type*/, uint32_t /*address*/, uint8_t /*data*/) {}

protected:
    // Set by the chip when it is constructed around this interface.
    ymfm_engine_callbacks* m_engine = nullptr;

    friend class ym2610;
};

}  // namespace ymfm
