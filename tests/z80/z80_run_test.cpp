// z80_run against z80_step: a small driver (timer and NMI handlers, the
// three interrupt modes, EI; HALT waits, indexed and prefixed forms, LD A,R
// and LD R,A, LDIR, port accesses plain, through (C) and behind a DD
// prefix) runs twice under the same events, once stepped instruction by
// instruction and once in runs up to the next event, with the memory
// offered as pages. The interrupt line goes up and down and NMIs are raised
// at every offset of a span; after each event both machines must be in the
// same state, with the same writes and port accesses behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/z80/z80_machine.h"

namespace {

void load_driver(Z80Machine& m)
{
    m.load(0x0000, {0xC3, 0x00, 0x01});  // JP 0100
    m.load(0x0038, {
        0xF5,              // PUSH AF
        0xDB, 0x05,        // IN A,(05)
        0x32, 0x00, 0x80,  // LD (8000),A
        0x3A, 0x01, 0x80,  // LD A,(8001)
        0x3C,              // INC A
        0x32, 0x01, 0x80,  // LD (8001),A
        0xF1,              // POP AF
        0xFB, 0xED, 0x4D,  // EI; RETI
    });
    m.load(0x0066, {
        0xF5,              // PUSH AF
        0xED, 0x5F,        // LD A,R
        0x32, 0x02, 0x80,  // LD (8002),A
        0xD3, 0x07,        // OUT (07),A
        0xF1,              // POP AF
        0xED, 0x45,        // RETN
    });
    m.load(0x0100, {
        0x31, 0x00, 0xFF,        // LD SP,FF00
        0xED, 0x56,              // IM 1
        0x3E, 0x12, 0xED, 0x47,  // LD A,12; LD I,A
        0xFB,                    // EI
        0xDD, 0x21, 0x00, 0x90,  // 010A loop: LD IX,9000
        0x06, 0x08,              // LD B,8
        0xDD, 0x7E, 0x01,        // 0110 inner: LD A,(IX+1)
        0xDD, 0x86, 0x02,        // ADD A,(IX+2)
        0xDD, 0x77, 0x03,        // LD (IX+3),A
        0xDD, 0x34, 0x04,        // INC (IX+4)
        0xDD, 0xCB, 0x05, 0x06,  // RLC (IX+5)
        0xFD, 0x21, 0x34, 0x12,  // LD IY,1234
        0xFD, 0xFD, 0x23,        // INC IY behind a second prefix
        0xC5,                    // PUSH BC
        0x21, 0x00, 0x91,        // LD HL,9100
        0x11, 0x00, 0x92,        // LD DE,9200
        0x01, 0x05, 0x00,        // LD BC,0005
        0xED, 0xB0,              // LDIR
        0xED, 0x5F, 0xED, 0x4F,  // LD A,R; LD R,A
        0xCB, 0x27,              // SLA A
        0xD3, 0x06,              // OUT (06),A
        0xC1,                    // POP BC
        0xED, 0x78,              // IN A,(C)
        0xDD, 0x23,              // INC IX
        0x10, 0xCE,              // DJNZ inner
        0xF3, 0x00,              // DI; NOP
        0x3A, 0x03, 0x80,        // LD A,(8003): the next interrupt mode
        0x3C, 0x32, 0x03, 0x80,  // INC A; LD (8003),A
        0xE6, 0x03,              // AND 3
        0x28, 0x06,              // JR Z,im0
        0x3D, 0x28, 0x07,        // DEC A; JR Z,im2
        0xED, 0x56, 0x18, 0x05,  // IM 1; JR wait
        0xED, 0x46, 0x18, 0x02,  // im0: IM 0; JR wait
        0xED, 0x5E,              // im2: IM 2
        0xFB, 0x76,              // wait: EI; HALT
        0xDD, 0xDB, 0x04,        // IN A,(04) behind a DD prefix
        0xC3, 0x0A, 0x01,        // JP loop
    });
    // IM 2 vectors for the bus bytes used below.
    for (uint16_t v : {0x1240, 0x12DB}) m.load(v, {0x38, 0x00});
    for (int i = 0; i < 256; ++i) m.mem[0x9000 + i] = (uint8_t)(i * 37 + 11);
    m.in_values.assign(4096, 0);
    for (size_t i = 0; i < m.in_values.size(); ++i) m.in_values[i] = (uint8_t)(i * 13 + 5);
}

struct Event {
    uint32_t at;  // T-states
    enum { line_up, line_down, nmi } what;
};

// The registers, and what has gone to memory and ports so far; the memory
// itself when `whole`.
std::string snapshot(const Z80Machine& m, bool whole)
{
    const z80_state& z = m.cpu;
    std::string s = "pc " + std::to_string(z.pc) + " sp " + std::to_string(z.sp) + " ix " + std::to_string(z.ix) +
                    " iy " + std::to_string(z.iy) + " wz " + std::to_string(z.wz) + " t " +
                    std::to_string((uint32_t)z.tstates) + " r " + std::to_string(z.r) + " i " + std::to_string(z.i) +
                    " im " + std::to_string(z.im) + " f " + std::to_string(z80_test_f(z)) + " bits " +
                    std::to_string(z.iff1 | z.iff2 << 1 | z.halted << 2 | z.int_line << 3 | z.nmi_request << 4) +
                    " ei " + std::to_string(z.ei_delay) + " regs";
    for (uint8_t v : {z.a, z.b, z.c, z.d, z.e, z.h, z.l, z.a_alt, z.b_alt, z.c_alt, z.d_alt, z.e_alt, z.h_alt,
                      z.l_alt, z.f_alt})
        s += " " + std::to_string(v);
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint32_t v) { h = (h ^ v) * 0x100000001B3ull; };
    if (whole)
        for (uint8_t b : m.mem) mix(b);
    for (uint16_t a : m.writes) mix(a);
    for (const PortAccess& p : m.ports) mix((uint32_t)p.port << 9 | p.value << 1 | p.write);
    return s + " memory, writes and ports " + std::to_string(h) + " " + std::to_string(m.ports.size());
}

// Drives a machine to `until` T-states through the events: each applies at
// the first instruction boundary at or after its time, as the sound board
// applies a timer overflow. Returns the state at every event; counts the
// instructions run and the steps the owner took outside HALT.
std::vector<std::string> drive(Z80Machine& m, const std::vector<Event>& events, uint32_t until, bool runs,
                               uint64_t* run_instructions, uint64_t* steps)
{
    std::vector<std::string> trace;
    bool line = false;
    size_t next = 0;
    while ((uint32_t)m.cpu.tstates < until) {
        const uint32_t now = (uint32_t)m.cpu.tstates;
        while (next < events.size() && events[next].at <= now) {
            if (events[next].what == Event::nmi) z80_raise_nmi(&m.cpu);
            else line = events[next].what == Event::line_up;
            ++next;
            trace.push_back(snapshot(m, false));
        }
        m.cpu.int_line = line;
        if (runs) {
            const uint32_t stop = next < events.size() ? std::min(events[next].at, until) : until;
            const uint32_t n = z80_run(&m.cpu, stop - now);
            *run_instructions += n;
            if (n) continue;
        }
        if (!m.cpu.halted) ++*steps;
        z80_step(&m.cpu);
    }
    trace.push_back(snapshot(m, true));
    return trace;
}

TEST(Z80Run, RunsLeaveTheMachineAsStepsDoWithEventsAtEveryOffset)
{
    // Instructions of the bus byte 0x40 runs: in runs, and stepped by the owner.
    uint64_t run_instructions = 0, owner_steps = 0, halted_events = 0, unused = 0;
    for (uint8_t bus : {0x40, 0xDB}) {  // IM 0 executes LD B,B; or IN A,(n), which no run may do
        for (uint32_t offset = 0; offset < 160; ++offset) {
            std::vector<Event> events;
            for (uint32_t k = 0; k < 24; ++k) {
                events.push_back({offset + 700 * k + 40, Event::line_up});
                events.push_back({offset * 3 + 700 * k + 260, Event::line_down});
                if (k % 3 == 1) events.push_back({offset * 7 + 700 * k + 100, Event::nmi});
            }
            std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
            Z80Machine stepped, run;
            for (Z80Machine* m : {&stepped, &run}) {
                load_driver(*m);
                m->cpu.int_bus_byte = bus;
            }
            for (int p = 0; p < 32; ++p) run.cpu.mem_pages[p] = &run.mem[p << Z80_PAGE_SHIFT];
            const uint32_t until = 700 * 24 + 500;
            const auto a = drive(stepped, events, until, false, nullptr, &unused);
            const auto b = drive(run, events, until, true, &run_instructions, bus == 0x40 ? &owner_steps : &unused);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i], b[i]) << "bus byte " << int(bus) << ", offset " << offset << ", event " << i;
            }
            halted_events += std::count_if(a.begin(), a.end(), [](const std::string& s) {
                return s.find(" bits ") != std::string::npos && (std::stoi(s.substr(s.find(" bits ") + 6)) & 4);
            });
        }
    }
    // The driver went through its paths: interrupts taken in each mode,
    // NMIs, and waits in HALT; and the runs did most of the work.
    EXPECT_GT(halted_events, 100u);
    EXPECT_GT(run_instructions, 3 * owner_steps);
}

// An IM 0 bus byte that reaches a port, or a prefix, keeps every
// instruction with the owner.
TEST(Z80Run, RefusesWhenAnIm0AcceptanceCouldReachAPort)
{
    for (uint8_t bus : {0xDB, 0xD3, 0xED, 0xDD, 0xFD}) {
        Z80Machine m;
        load_driver(m);
        m.cpu.int_bus_byte = bus;
        EXPECT_EQ(z80_run(&m.cpu, 1000), 0u) << int(bus);
        EXPECT_EQ(m.cpu.pc, 0);
        EXPECT_EQ(m.cpu.tstates, 0);
    }
}

// A run stops before an instruction that reaches a port, whatever its
// form, and leaves it unfetched.
TEST(Z80Run, StopsBeforeEachFormOfPortAccess)
{
    const std::vector<std::vector<uint8_t>> forms = {
        {0xDB, 0x10}, {0xD3, 0x10}, {0xED, 0x40}, {0xED, 0x79}, {0xED, 0x70}, {0xED, 0x71},
        {0xED, 0xA2}, {0xED, 0xB3}, {0xED, 0xBB}, {0xDD, 0xDB, 0x10}, {0xFD, 0xD3, 0x10}, {0xDD, 0xED, 0x78},
        {0xDD, 0xDD, 0x21, 0x00, 0x00},
    };
    for (const auto& form : forms) {
        Z80Machine m;
        m.load(0, {0x00, 0x00});  // NOP; NOP
        for (size_t i = 0; i < form.size(); ++i) m.mem[2 + i] = form[i];
        EXPECT_EQ(z80_run(&m.cpu, 1000), 2u) << int(form[0]) << " " << int(form[1]);
        EXPECT_EQ(m.cpu.pc, 2);
        EXPECT_EQ(m.cpu.tstates, 8);
        EXPECT_EQ(m.cpu.r, 2);
        EXPECT_TRUE(m.ports.empty());
    }
    // ED forms without a port run on.
    Z80Machine m;
    m.load(0, {0xED, 0x44, 0xED, 0x57, 0x00});  // NEG; LD A,I; NOP
    EXPECT_EQ(z80_run(&m.cpu, 20), 3u);
    EXPECT_EQ(m.cpu.r, 5);
}

}  // namespace
