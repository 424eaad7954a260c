#pragma once
/* The apploader's calling interface, as the boot ROM uses it: loader_entry
   at the image's first byte hands out the other three routines; loader_main
   runs one load step per call.
   Every routine stays a routine of its own (noinline), at an address that
   the linked program's symbols name. */

#include <stdint.h>

#include "loader_records.h"

/* Stores the addresses of loader_init, loader_main and loader_close through
   the three routine-pointer variables of the boot ROM. */
__attribute__((noinline)) void loader_entry(uint32_t *init_out, uint32_t *main_out, uint32_t *close_out);

/* Keeps the report routine (0 when none) and reports the banner line. */
__attribute__((noinline)) void loader_init(report_routine_type report_routine);

/* Runs the current load step. Returns 1 with a read request stored through
   the three pointers (memory address, length, disc offset), 0 once loading
   is finished, with 0 stored through length_out only. */
__attribute__((noinline)) int loader_main(uint32_t *address_out, uint32_t *length_out, uint32_t *offset_out);

/* The entry point of the loaded DOL. */
__attribute__((noinline)) uint32_t loader_close(void);

/* Stop the console unless the catalog's validation entry (header ID 1, key
   bytes 0x55 0xAA) or default entry (boot indicator 0x88) allow booting. */
__attribute__((noinline)) void check_validation_entry(const uint8_t *entry);
__attribute__((noinline)) void check_default_entry(const uint8_t *entry);
