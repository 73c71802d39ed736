// The demo's sample ROM: every waveform of wave.h encoded by our ADPCM
// encoders at the places testroms/demo/layout.h gives, each padded with
// encoded silence to whole 256-byte units, and the end units written out
// as an include file for the Z80 sound driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VromSample {
    const char* name;
    int start_unit;
    int end_unit;   // inclusive
    bool adpcm_b;
};

std::vector<uint8_t> vrom_build(std::vector<VromSample>& samples);
// "NAME_START: equ 0x..." and "NAME_END: equ 0x..." lines for z80asm.
std::string vrom_include(const std::vector<VromSample>& samples);
