#pragma once
/* The apploader's whole state: two records and the read buffer, all inside
   its own image. Every field is an unsigned 32-bit word. */

#include <stdint.h>

enum { sector_buffer_size = 2048 };

/* The boot ROM's printf-style report routine. */
typedef void (*report_routine_type)(const char *format, ...);

struct loader_state {
    uint32_t step;           /* load step that the next loader_main call runs */
    uint32_t fst_address;    /* where the FST is placed (step 6) */
    uint32_t fst_offset;     /* disc offset of the FST, from the disc header */
    uint32_t fst_size;       /* FST length in bytes, not rounded */
    uint32_t bi2_address;    /* where the bi2 block is placed (step 7) */
    uint32_t report_routine; /* the boot ROM's report routine, 0 when none */
};

/* loaded_mask holds this mark from step 3 until step 4 has examined the
   header: bits 18 to 31 of a real mask are always zero. */
#define DOL_HEADER_NOT_EXAMINED 0xDEADBEEFu

struct dol_state {
    uint32_t entry_point;     /* from the DOL header; the result of loader_close */
    uint32_t dol_disc_offset; /* default entry's load RBA times 2048 */
    uint32_t dol_size;        /* default entry's sector count times 512 */
    uint32_t loaded_mask;     /* bit k: segment k has been requested */
    uint32_t present_mask;    /* bit k: segment k has a non-zero length */
};

/* The read buffer, seen as bytes (El Torito structures, disc header) or as
   the big-endian words of the DOL header. Reading the words through the
   union keeps the word view well defined in C. */
union sector_buffer_view {
    uint8_t bytes[sector_buffer_size];
    uint32_t words[sector_buffer_size / 4];
};

extern struct loader_state loader_state;
extern struct dol_state dol_state;
/* 32-byte aligned, so that every read into it covers whole cache blocks. */
extern union sector_buffer_view sector_buffer;
