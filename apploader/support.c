/* Low-level routines of the apploader. The cache and byte-reversed store
   instructions have no C form, so each gets one line of inline assembly. */
#include "support.h"

#include "loader_records.h"

enum {
    cache_block_size = 32,
    /* Serial interface: channel 0 output buffer (controller port 1) and the
       status register whose top bit sends the output buffers out. */
    si_channel0_output = 0xCC006400u,
    si_status = 0xCC006438u,
};

#define RUMBLE_ON_COMMAND 0x00400001u  /* status command 0x40, motor byte 1 */
#define RUMBLE_OFF_COMMAND 0x00400000u /* status command 0x40, motor byte 0 */
#define SI_TRANSFER_ALL 0x80000000u

void fatal_stop(const char *text)
{
    /* The texts contain no conversions, so they serve as the format itself. */
    if (loader_state.report_routine != 0)
        ((report_routine_type)loader_state.report_routine)(text);
    set_rumble(1);
    for (;;) {
    }
}

void set_rumble(int on)
{
    write_register(on ? RUMBLE_ON_COMMAND : RUMBLE_OFF_COMMAND, si_channel0_output);
    write_register(SI_TRANSFER_ALL, si_status);
}

void write_register(uint32_t value, uint32_t address)
{
    *(volatile uint32_t *)address = value;
}

/* Number of cache blocks that hold a byte of [start, end). An empty or
   reversed range holds none, even when start is not block aligned. */
static uint32_t cache_block_count(uint32_t start, uint32_t end)
{
    if (end <= start)
        return 0;
    return (end - (start & ~(uint32_t)(cache_block_size - 1)) + cache_block_size - 1) >> 5;
}

void flush_data_range(uint32_t start, uint32_t end)
{
    uint32_t count = cache_block_count(start, end);
    if (count == 0)
        return;
    for (uint32_t block = start & ~(uint32_t)(cache_block_size - 1); count != 0;
         block += cache_block_size, count--)
        __asm__ volatile("dcbf 0,%0" : : "r"(block) : "memory");
    __asm__ volatile("sync" : : : "memory");
}

void invalidate_data_range(uint32_t start, uint32_t end)
{
    uint32_t count = cache_block_count(start, end);
    if (count == 0)
        return;
    for (uint32_t block = start & ~(uint32_t)(cache_block_size - 1); count != 0;
         block += cache_block_size, count--)
        __asm__ volatile("dcbi 0,%0" : : "r"(block) : "memory");
    __asm__ volatile("sync" : : : "memory");
}

void invalidate_code_range(uint32_t start, uint32_t end)
{
    uint32_t count = cache_block_count(start, end);
    if (count == 0)
        return;
    for (uint32_t block = start & ~(uint32_t)(cache_block_size - 1); count != 0;
         block += cache_block_size, count--)
        __asm__ volatile("icbi 0,%0" : : "r"(block) : "memory");
    __asm__ volatile("sync" : : : "memory");
    __asm__ volatile("isync" : : : "memory");
}

void store_swapped16(uint32_t address, uint16_t value)
{
    __asm__ volatile("sthbrx %0,0,%1" : : "r"(value), "r"(address) : "memory");
}

void store_swapped32(uint32_t address, uint32_t value)
{
    __asm__ volatile("stwbrx %0,0,%1" : : "r"(value), "r"(address) : "memory");
}

void *fill_bytes(void *destination, int value, int count)
{
    uint8_t *byte = destination;
    for (uint32_t remaining = (uint32_t)count; remaining != 0; remaining--)
        *byte++ = (uint8_t)value;
    return destination;
}

int compare_bytes(const void *first, const void *second, int count)
{
    const uint8_t *first_byte = first;
    const uint8_t *second_byte = second;
    for (; count > 0; count--, first_byte++, second_byte++) {
        if (*first_byte != *second_byte)
            return (int)*first_byte - (int)*second_byte;
    }
    return 0;
}
