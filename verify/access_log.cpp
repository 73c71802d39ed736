// The recording side of --verify: the page tables are emptied around one
// block so that every guest access goes out of line, where the bus appends
// it here. The log is reused from block to block and grows by doubling, so
// after the first long block recording allocates nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/memmap.h"
#include "verify/verify.h"

int access_logging;
AccessRecord* access_log;
uint64_t access_log_length;
uint64_t access_log_capacity;

int access_log_overflow;

void access_log_begin() {
    std::memcpy(saved_read_pages, read_pages, sizeof read_pages);
    std::memcpy(saved_write_pages, write_pages, sizeof write_pages);
    std::memset(read_pages, 0, sizeof read_pages);
    std::memset(write_pages, 0, sizeof write_pages);
    access_log_length = 0;
    access_log_overflow = 0;
    access_logging = 1;
}

uint64_t access_log_end(const AccessRecord** records) {
    access_logging = 0;
    std::memcpy(read_pages, saved_read_pages, sizeof read_pages);
    std::memcpy(write_pages, saved_write_pages, sizeof write_pages);
    if (records) *records = access_log;
    return access_log_length;
}

void access_log_append(int kind, int size, uint32_t address, uint32_t value) {
    if (access_log_length == access_log_capacity) {
        const uint64_t grown = access_log_capacity ? access_log_capacity * 2 : 4096;
        void* p = grown <= SIZE_MAX / sizeof(AccessRecord) ? std::realloc(access_log, grown * sizeof(AccessRecord))
                                                           : nullptr;
        if (!p) {
            // The access itself is performed by the caller either way; only
            // the record is lost.
            access_log_overflow = 1;
            return;
        }
        access_log = static_cast<AccessRecord*>(p);
        access_log_capacity = grown;
    }
    AccessRecord& r = access_log[access_log_length++];
    r.kind = static_cast<uint8_t>(kind);
    r.size = static_cast<uint8_t>(size);
    r.addr = address;
    r.value = value;
}
