/* Boot-time DOL check: the tests that must pass before any segment is read. */
#include "dol_check.h"

#include "support.h"

static uint32_t segment_offset(const uint32_t *header, int k)
{
    return header[dol_offset_word + k];
}

static uint32_t segment_address(const uint32_t *header, int k)
{
    return header[dol_address_word + k];
}

static uint32_t segment_length(const uint32_t *header, int k)
{
    return header[dol_length_word + k];
}

uint32_t present_segments(const uint32_t *header)
{
    uint32_t mask = 0;
    for (int k = 0; k < dol_segment_count; k++) {
        if (segment_length(header, k) != 0)
            mask |= (uint32_t)1 << k;
    }
    return mask;
}

void check_dol_at_boot(const uint32_t *header, uint32_t dol_size)
{
    const uint32_t entry_point = header[dol_entry_point_word];
    int entry_point_found = 0;

    for (int k = 0; k < dol_segment_count; k++) {
        const uint32_t offset = segment_offset(header, k);
        const uint32_t address = segment_address(header, k);
        const uint32_t length = segment_length(header, k);

        if (offset != 0 && offset <= 0xFFu)
            fatal_stop("detected segment offset within DOL header\n");
        if ((offset & 31u) != 0)
            fatal_stop("detected unaligned section offset\n");
        if ((address & 31u) != 0)
            fatal_stop("unaligned section address\n");
        if (offset + length > dol_size)
            fatal_stop("segment past DOL file size\n");
        if (address != 0 && address < PROGRAM_MEMORY_START)
            fatal_stop("segment below 2GB\n");
        if (address != 0 && address > PROGRAM_MEMORY_END)
            fatal_stop("segment above 0x81200000\n");
        if (k < dol_text_segment_count && address <= entry_point && entry_point < address + length)
            entry_point_found = 1;
    }

    const uint32_t bss_address = header[dol_bss_address_word];
    if (bss_address != 0 && bss_address < PROGRAM_MEMORY_START)
        fatal_stop("BSS segment below 2GB\n");
    if (!entry_point_found)
        fatal_stop("entry point out of text segment\n");
}

void check_dol_fits_memory(const uint32_t *header)
{
    for (int k = 0; k < dol_segment_count; k++) {
        const uint32_t offset = segment_offset(header, k);
        const uint32_t address = segment_address(header, k);
        const uint32_t length = segment_length(header, k);
        if (length == 0)
            continue; /* never read */

        if (address == 0)
            fatal_stop("segment without load address\n");
        /* check_dol_at_boot left address aligned and at most the end of
           program memory, so the room is a multiple of 32: a length fits
           exactly when its rounded-up read does. */
        if (length > PROGRAM_MEMORY_END - address)
            fatal_stop("segment ends above 0x81200000\n");
        /* A sum that wrapped passed the file size test while pointing
           before the DOL's first byte. */
        if (offset + length < offset)
            fatal_stop("segment past DOL file size\n");
    }

    const uint32_t bss_address = header[dol_bss_address_word];
    const uint32_t bss_length = header[dol_bss_length_word];
    if (bss_length == 0)
        return; /* nothing is cleared */
    if (bss_address == 0)
        fatal_stop("BSS without load address\n");
    if (bss_address > PROGRAM_MEMORY_END || bss_length > PROGRAM_MEMORY_END - bss_address)
        fatal_stop("BSS segment ends above 0x81200000\n");
}
