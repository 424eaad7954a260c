#pragma once
/* Boot-time tests of the DOL header as it lies in memory: 64 big-endian words,
   the processor's own byte order. Segment k (0 to 17) is text segment k for
   k below 7 and data segment k - 7 after that.
   Every routine stays a routine of its own (noinline), at an address that
   the linked program's symbols name. */

#include <stdint.h>

enum {
    dol_segment_count = 18,
    dol_text_segment_count = 7,
    /* Word indices within the header. */
    dol_offset_word = 0,        /* byte 0x00 + 4k */
    dol_address_word = 18,      /* byte 0x48 + 4k */
    dol_length_word = 36,       /* byte 0x90 + 4k */
    dol_bss_address_word = 54,  /* byte 0xD8 */
    dol_bss_length_word = 55,   /* byte 0xDC */
    dol_entry_point_word = 56,  /* byte 0xE0 */
};

/* Memory that a loaded program may fill: from the start of main memory up to
   the apploader's own image. */
#define PROGRAM_MEMORY_START 0x80000000u
#define PROGRAM_MEMORY_END 0x81200000u

/* Bit k set exactly when segment k has a non-zero length. */
__attribute__((noinline)) uint32_t present_segments(const uint32_t *header);

/* Returns only when the header passes every test against dol_size; at the
   first failing test it calls fatal_stop with that test's text. */
__attribute__((noinline)) void check_dol_at_boot(const uint32_t *header, uint32_t dol_size);

/* Run after check_dol_at_boot: stops the console for a header that would have
   anything written outside program memory, or a segment whose offset plus
   length wraps past 2^32 and so slipped through the file size test. */
__attribute__((noinline)) void check_dol_fits_memory(const uint32_t *header);
