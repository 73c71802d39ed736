// A flat 64 KB Z80 machine for the tests: RAM behind the memory callbacks,
// a scripted port bus that records every access with the high byte the
// chip would drive (A for IN A,(n) / OUT (n),A, B for the (C) forms).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/z80/z80.h"

struct PortAccess {
    uint16_t port;  // rebuilt 16-bit port address
    uint8_t value;
    bool write;
};

struct Z80Machine {
    z80_state cpu;
    uint8_t mem[65536];
    std::vector<PortAccess> ports;
    std::vector<uint8_t> in_values;  // values returned by successive INs
    size_t in_next = 0;
    std::vector<uint16_t> writes;    // every address written, in order

    Z80Machine() { reset(); }

    void reset()
    {
        std::memset(mem, 0, sizeof mem);
        ports.clear();
        in_values.clear();
        in_next = 0;
        writes.clear();
        z80_reset(&cpu);
        cpu.mem_read = mem_read;
        cpu.mem_write = mem_write;
        cpu.io_read = io_read;
        cpu.io_write = io_write;
        cpu.context = this;
    }

    void load(uint16_t at, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) mem[at++] = b;
    }

    // T-states of one step, as the owner measures them.
    uint32_t step()
    {
        uint32_t before = (uint32_t)cpu.tstates;
        z80_step(&cpu);
        return (uint32_t)cpu.tstates - before;
    }

    static Z80Machine* of(z80_state* z) { return static_cast<Z80Machine*>(z->context); }

    // The opcode two bytes before pc tells IN A,(n)/OUT (n),A from the (C) forms.
    static uint16_t port_high(z80_state* z)
    {
        uint8_t op = of(z)->mem[(uint16_t)(z->pc - 2)];
        return (op == 0xDB || op == 0xD3) ? z->a : z->b;
    }

    static uint8_t mem_read(void* ctx, uint16_t a) { return static_cast<Z80Machine*>(ctx)->mem[a]; }
    static void mem_write(void* ctx, uint16_t a, uint8_t v)
    {
        auto* m = static_cast<Z80Machine*>(ctx);
        m->mem[a] = v;
        m->writes.push_back(a);
    }
    static uint8_t io_read(z80_state* z, uint8_t port)
    {
        Z80Machine* m = of(z);
        uint8_t v = m->in_next < m->in_values.size() ? m->in_values[m->in_next++] : 0xFF;
        m->ports.push_back({(uint16_t)(port_high(z) << 8 | port), v, false});
        return v;
    }
    static void io_write(z80_state* z, uint8_t port, uint8_t v)
    {
        of(z)->ports.push_back({(uint16_t)(port_high(z) << 8 | port), v, true});
    }
};

// The F byte a program would see (PUSH AF), and its inverse.
inline uint8_t z80_test_f(const z80_state& z)
{
    return (uint8_t)(z.f.s << 7 | z.f.z << 6 | z.f.f5 << 5 | z.f.h << 4 | z.f.f3 << 3 | z.f.pv << 2 |
                     z.f.n << 1 | z.f.c);
}

inline void z80_test_set_f(z80_state& z, uint8_t f)
{
    z.f.s = f >> 7 & 1;
    z.f.z = f >> 6 & 1;
    z.f.f5 = f >> 5 & 1;
    z.f.h = f >> 4 & 1;
    z.f.f3 = f >> 3 & 1;
    z.f.pv = f >> 2 & 1;
    z.f.n = f >> 1 & 1;
    z.f.c = f & 1;
}

enum : uint8_t { FS = 0x80, FZ = 0x40, F5 = 0x20, FH = 0x10, F3 = 0x08, FPV = 0x04, FN = 0x02, FC = 0x01 };
