// The one YM2610 and its host interface.
#include "sound/neogeo_ym.h"

#include "sound/ym2610/ym2610.h"

namespace {

class neogeo_ym : public ymfm::ymfm_interface {
public:
    // Channel slots 1, 2, 4 and 5 of the OPN engine are the YM2610's four
    // FM channels; the other two exist only on the YM2610B.
    neogeo_ym() : chip(*this, 0x36) {}
    ~neogeo_ym() override = default;

    uint8_t ymfm_external_read(ymfm::access_class type, uint32_t address) override {
        if (type != ymfm::ACCESS_ADPCM_A && type != ymfm::ACCESS_ADPCM_B) return 0;
        uint64_t a = address;
        for (int i = 0; i < region_count; ++i) {
            if (a < region_sizes[i]) return regions[i][a];
            a -= region_sizes[i];
        }
        return 0;
    }

    ymfm::ym2610 chip;
    const uint8_t* regions[8] = {};
    uint64_t region_sizes[8] = {};
    int region_count = 0;
};

// Made once, never freed: the process exit reclaims it.
neogeo_ym* ym_instance = nullptr;

}  // namespace

void ym_init(const uint8_t* const* images, const size_t* sizes, int count) {
    if (!ym_instance) ym_instance = new neogeo_ym();
    neogeo_ym& ym = *ym_instance;
    const int n = count < 0 ? 0 : count > 8 ? 8 : count;
    ym.region_count = 0;
    for (int i = 0; i < 8; ++i) {
        ym.regions[i] = i < n ? images[i] : nullptr;
        ym.region_sizes[i] = i < n && images[i] ? sizes[i] : 0;
    }
    ym.region_count = n;
    // One output sample per FM sample: a frame per 72 Z80 cycles.
    ym.chip.set_fidelity(ymfm::OPN_FIDELITY_MED);
    ym.chip.reset();
}

void ym_reset() {
    if (ym_instance) ym_instance->chip.reset();
}

uint8_t ym_read(int offset) {
    return ym_instance ? ym_instance->chip.read(static_cast<uint32_t>(offset) & 3) : 0;
}

void ym_write(int offset, uint32_t data) {
    if (ym_instance) ym_instance->chip.write(static_cast<uint32_t>(offset) & 3, static_cast<uint8_t>(data));
}

void ym_generate(StereoFrame* out, uint64_t count) {
    if (!ym_instance) {
        for (uint64_t i = 0; i < count; ++i) out[i] = StereoFrame{0, 0};
        return;
    }
    // The whole run in blocks: the board calls only between register writes,
    // so the chip may work channel by channel over the run.
    ymfm::ym2610& chip = ym_instance->chip;
    constexpr uint64_t kBlock = 256;
    ymfm::ym2610::output_data o[kBlock];
    while (count) {
        const uint64_t n = count < kBlock ? count : kBlock;
        chip.generate(o, static_cast<uint32_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
            out[i].left = ym_mix(o[i].data[0], o[i].data[2]);
            out[i].right = ym_mix(o[i].data[1], o[i].data[2]);
        }
        out += n;
        count -= n;
    }
}

uint8_t ym_sample_read(int access_class, uint32_t address) {
    if (!ym_instance) return 0;
    ymfm::ymfm_interface& intf = *ym_instance;  // through the chip's own hook
    return intf.ymfm_external_read(static_cast<ymfm::access_class>(access_class), address);
}
