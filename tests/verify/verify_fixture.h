// A small machine for the verifier's tests: a 3 MB program ROM of zeros
// into which each test writes the guest code that its hand-written
// routines translate, the system ROM, work RAM, and the dispatcher set up
// with verification on.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "m68k/m68k.h"
#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "verify/verify.h"

class VerifyFixture : public ::testing::Test {
protected:
    std::vector<uint8_t> prom = std::vector<uint8_t>(0x300000, 0);
    std::vector<uint8_t> sysrom = std::vector<uint8_t>(0x20000, 0);

    // Guest code goes into the ROM image before map_and_reset.
    void code(uint32_t at, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            prom[at] = static_cast<uint8_t>(w >> 8);
            prom[at + 1] = static_cast<uint8_t>(w);
            at += 2;
        }
    }

    void map_and_reset(const EntryPoint* table = nullptr, uint64_t rows = 0) {
        memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
        sysio_reset(1);
        std::memset(work_ram, 0, sizeof work_ram);
        exec_init(table, rows, 0);
        exec_set_verify(1);
        cpu = CpuState{};
        cpu.flag_s = 1;
        cpu.int_mask = 7;
        cpu.addr_regs[7] = 0x10F000;
        cpu.other_sp = 0x10E000;
        cycles = 0;
        cycle_deadline = 1000;
        instr_count = 0;
        native_blocks = native_instructions = interpreted_instructions = 0;
        pending_irq = 0;
        blocks_checked = mismatches = 0;
        miss_count = 0;
        std::memset(profile_table, 0, sizeof profile_table);
    }

    static void ram16(uint32_t a, uint16_t w) {
        work_ram[a & 0xFFFF] = static_cast<uint8_t>(w >> 8);
        work_ram[(a + 1) & 0xFFFF] = static_cast<uint8_t>(w);
    }
    static uint16_t ram16(uint32_t a) {
        return static_cast<uint16_t>((work_ram[a & 0xFFFF] << 8) | work_ram[(a + 1) & 0xFFFF]);
    }

    // The report's line for a replayed pc, with the interpreter's
    // disassembly of the instruction there.
    static std::string pc_line(uint32_t pc) {
        char text[128];
        m68k_disassemble(text, pc, M68K_CPU_TYPE_68000);
        char line[160];
        std::snprintf(line, sizeof line, "    %06X  %s\n", pc, text);
        return line;
    }
};
