// Not yet built: memory map, bus, dispatcher and system I/O. cpu_run only
// advances the clock; memory reads as all ones and writes are dropped.
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/exec.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"

uint8_t* read_pages[256];
uint8_t* write_pages[256];
uint8_t* saved_read_pages[256];
uint8_t* saved_write_pages[256];
uint8_t work_ram[0x10000];
uint8_t backup_ram[0x10000];
uint8_t vector_page[0x10000];

void memmap_init(const MapperConfig&) {}
void memmap_reset() {}
void memmap_map_bank_window() {}
void bank_switch_write(uint32_t, uint16_t) {}
void memmap_select_vectors(int) {}
void memmap_lock_backup_ram(int) {}
uint16_t memmap_peek16(uint32_t) { return 0xFFFF; }

uint32_t mem_read8(uint32_t) { return 0xFF; }
uint32_t mem_read16(uint32_t) { return 0xFFFF; }
void mem_write8(uint32_t, uint32_t) {}
void mem_write16(uint32_t, uint32_t) {}
uint32_t mem_read32(uint32_t) { return 0xFFFFFFFF; }
void mem_write32(uint32_t, uint32_t) {}
uint32_t bus_read8(uint32_t) { return 0xFF; }
uint32_t bus_read16(uint32_t) { return 0xFFFF; }
void bus_write8(uint32_t, uint32_t) {}
void bus_write16(uint32_t, uint32_t) {}

void exec_init(const EntryPoint*, uint64_t, int) {}
void exec_set_verify(int) {}
RoutineFn* routine_slot(uint32_t) { return nullptr; }
void cpu_run(int64_t target) {
    cycle_deadline = target;
    if (cycles < target) cycles = target;
}
void cpu_end_slice_at(int64_t cycle) {
    if (cycle < cycle_deadline) cycle_deadline = cycle;
}
void cpu_update_irq_line() {}
void cpu_push_to_interpreter() {}
void cpu_pull_from_interpreter() {}

uint8_t sysio_read(uint32_t) { return 0xFF; }
void sysio_write(uint32_t, uint8_t) {}
void sysio_reset(int) {}
void sysio_set_inputs(const InputState*) {}
uint64_t rtc_now_bcd() { return 0; }
