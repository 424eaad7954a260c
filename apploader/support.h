#pragma once
/* Low-level routines of the apploader: the failure stop, the controller's
   rumble motor, cache maintenance over address ranges, byte-reversed stores
   and a byte fill and compare. Nothing here keeps state.
   Every routine stays a routine of its own (noinline), at an address that
   the linked program's symbols name. */

#include <stdint.h>

/* Reports the text (a line ending in a newline) through the boot ROM's report
   routine when there is one, switches on the rumble motor of the controller
   in port 1 and halts for good. */
__attribute__((noinline)) __attribute__((noreturn)) void fatal_stop(const char *text);

/* Non-zero switches the rumble motor of the controller in port 1 on, zero off. */
__attribute__((noinline)) void set_rumble(int on);

/* One plain 32-bit store of value at address, no barrier. */
__attribute__((noinline)) void write_register(uint32_t value, uint32_t address);

/* Each range routine works on every 32-byte cache block that holds at least one
   byte from start up to, not including, end. */
__attribute__((noinline)) void flush_data_range(uint32_t start, uint32_t end);
__attribute__((noinline)) void invalidate_data_range(uint32_t start, uint32_t end);
__attribute__((noinline)) void invalidate_code_range(uint32_t start, uint32_t end);

/* Store value at address with its bytes reversed; address need not be aligned. */
__attribute__((noinline)) void store_swapped16(uint32_t address, uint16_t value);
__attribute__((noinline)) void store_swapped32(uint32_t address, uint32_t value);

/* Writes the low 8 bits of value to count bytes (taken as unsigned) from
   destination upward, one byte at a time; returns destination. */
__attribute__((noinline)) void *fill_bytes(void *destination, int value, int count);

/* First difference of the two areas as unsigned bytes (first minus second),
   0 when the first count bytes are equal or count is 0 or negative. */
__attribute__((noinline)) int compare_bytes(const void *first, const void *second, int count);
