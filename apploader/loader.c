/* The load sequence. The boot ROM calls loader_main again and again; each call
   runs one step: it examines what the previous read brought in and asks for
   the next read (the El Torito boot record, the boot catalog, the DOL header,
   each DOL segment, the disc header, the FST and the bi2 block), until the
   last step fills in the low-memory block. Every request has a destination and
   a length that are multiples of 32, so each covers whole cache blocks. */
#include "loader.h"

#include "dol_check.h"
#include "support.h"

enum {
    /* Disc places. */
    boot_record_disc_offset = 0x8800, /* sector 17 */
    boot_record_read_length = 0x60,
    catalog_read_length = 0x800,
    dol_header_read_length = 0x100,
    disc_header_read_length = 0x460,  /* disc header and the start of bi2 */
    bi2_disc_offset = 0x440,
    bi2_length = 0x2000,
    /* Fields of the boot record, the boot catalog and the disc header. */
    boot_system_id_offset = 7,
    boot_system_id_length = 23,
    catalog_pointer_offset = 0x47,   /* little-endian, unaligned */
    validation_header_id_offset = 0x00,
    validation_key1_offset = 0x1E,
    validation_key2_offset = 0x1F,
    default_entry_offset = 0x20,
    default_indicator_offset = 0x00, /* within the default entry */
    sector_count_offset = 0x26,      /* little-endian 16-bit, in the catalog */
    load_rba_offset = 0x28,          /* little-endian 32-bit, in the catalog */
    fst_offset_offset = 0x424,
    fst_size_offset = 0x428,
    /* Units. */
    sector_shift = 11,               /* 2048-byte sectors */
    virtual_sector_shift = 9,        /* 512-byte virtual sectors */
};

#define MAIN_MEMORY_END 0x81800000u
#define MAIN_MEMORY_SIZE 0x01800000u
#define LOW_MEMORY_START 0x80000000u
#define LOW_MEMORY_END 0x80000100u

static const char boot_system_id[] = "EL TORITO SPECIFICATION";

/* Steps 0 and 1 both read the boot record; 9 means loading is finished. */
enum {
    step_boot_record = 1,
    step_boot_catalog,
    step_dol_header,
    step_dol_segments,
    step_disc_header,
    step_fst,
    step_bi2,
    step_hand_off,
    step_finished,
};

struct read_request_out {
    uint32_t *address;
    uint32_t *length;
    uint32_t *offset;
};

static uint32_t round_up_32(uint32_t value)
{
    return (value + 31u) & ~(uint32_t)31;
}

static uint32_t buffer_address(void)
{
    return (uint32_t)&sector_buffer;
}

/* Fields in sector_buffer need not be aligned; read them as they lie. */
static uint32_t read_word(uint32_t buffer_offset)
{
    uint32_t word;
    __builtin_memcpy(&word, sector_buffer.bytes + buffer_offset, sizeof word);
    return word;
}

static uint16_t read_half(uint32_t buffer_offset)
{
    uint16_t half;
    __builtin_memcpy(&half, sector_buffer.bytes + buffer_offset, sizeof half);
    return half;
}

/* Turns a little-endian field of sector_buffer around in place and reads its
   true value. */
static uint32_t take_little_endian32(uint32_t buffer_offset)
{
    store_swapped32(buffer_address() + buffer_offset, read_word(buffer_offset));
    return read_word(buffer_offset);
}

static uint16_t take_little_endian16(uint32_t buffer_offset)
{
    store_swapped16(buffer_address() + buffer_offset, read_half(buffer_offset));
    return read_half(buffer_offset);
}

static void report(const char *text)
{
    if (loader_state.report_routine != 0)
        ((report_routine_type)loader_state.report_routine)(text);
}

/* Hands the read to the boot ROM. Its read may bypass the data cache, so no
   cached copy of the destination may survive it. */
static void request_read(struct read_request_out out, uint32_t address, uint32_t length,
                         uint32_t disc_offset)
{
    *out.address = address;
    *out.length = length;
    *out.offset = disc_offset;
    invalidate_data_range(address, address + length);
}

__attribute__((section(".text.entry")))
void loader_entry(uint32_t *init_out, uint32_t *main_out, uint32_t *close_out)
{
    loader_state.step = 0;
    *init_out = (uint32_t)&loader_init;
    *main_out = (uint32_t)&loader_main;
    *close_out = (uint32_t)&loader_close;
}

void loader_init(report_routine_type report_routine)
{
    loader_state.step = step_boot_record;
    loader_state.report_routine = (uint32_t)report_routine;
    report("\"El Torito\" apploader\n");
}

void check_validation_entry(const uint8_t *entry)
{
    if (entry[validation_header_id_offset] != 1 || entry[validation_key1_offset] != 0x55 ||
        entry[validation_key2_offset] != 0xAA)
        fatal_stop("Invalid validation entry\n");
}

void check_default_entry(const uint8_t *entry)
{
    if (entry[default_indicator_offset] != 0x88)
        fatal_stop("Default entry not bootable\n");
}

static int read_boot_record(struct read_request_out out)
{
    loader_state.step = step_boot_record;
    request_read(out, buffer_address(), boot_record_read_length, boot_record_disc_offset);
    loader_state.step++;
    return 1;
}

static int read_boot_catalog(struct read_request_out out)
{
    if (compare_bytes(sector_buffer.bytes + boot_system_id_offset, boot_system_id,
                      boot_system_id_length) != 0)
        fatal_stop("Can't find EL TORITO boot record\n");
    const uint32_t catalog_sector = take_little_endian32(catalog_pointer_offset);
    request_read(out, buffer_address(), catalog_read_length, catalog_sector << sector_shift);
    loader_state.step++;
    return 1;
}

static int read_dol_header(struct read_request_out out)
{
    check_validation_entry(sector_buffer.bytes);
    check_default_entry(sector_buffer.bytes + default_entry_offset);
    dol_state.dol_size = (uint32_t)take_little_endian16(sector_count_offset) << virtual_sector_shift;
    dol_state.dol_disc_offset = take_little_endian32(load_rba_offset) << sector_shift;
    request_read(out, buffer_address(), dol_header_read_length, dol_state.dol_disc_offset);
    dol_state.loaded_mask = DOL_HEADER_NOT_EXAMINED;
    loader_state.step++;
    return 1;
}

/* The present segment not yet requested with the lowest load address; the
   lower segment number wins between equal addresses. -1 when none is left. */
static int next_segment(const uint32_t *header)
{
    const uint32_t waiting = dol_state.present_mask & ~dol_state.loaded_mask;
    uint32_t lowest_address = 0xFFFFFFFFu;
    int chosen = -1;
    for (int k = 0; k < dol_segment_count; k++) {
        const uint32_t address = header[dol_address_word + k];
        if ((waiting & ((uint32_t)1 << k)) != 0 && address < lowest_address) {
            lowest_address = address;
            chosen = k;
        }
    }
    return chosen;
}

/* Zeros the part of the DOL's BSS area that lies in [from, to). The BSS
   cannot wrap past 2^32: check_dol_fits_memory keeps it below the apploader. */
static void clear_bss_between(const uint32_t *header, uint32_t from, uint32_t to)
{
    const uint32_t bss_start = header[dol_bss_address_word];
    const uint32_t bss_end = bss_start + header[dol_bss_length_word];
    const uint32_t start = bss_start > from ? bss_start : from;
    const uint32_t end = bss_end < to ? bss_end : to;
    if (start < end)
        fill_bytes((void *)start, 0, (int)(end - start));
}

/* sector_buffer holds the DOL header for as long as this step lasts. */
static int read_dol_segment(struct read_request_out out)
{
    const uint32_t *header = sector_buffer.words;
    if (dol_state.loaded_mask == DOL_HEADER_NOT_EXAMINED) {
        check_dol_at_boot(header, dol_state.dol_size);
        check_dol_fits_memory(header);
        dol_state.entry_point = header[dol_entry_point_word];
        dol_state.loaded_mask = 0;
        dol_state.present_mask = present_segments(header);
    }

    const int k = next_segment(header);
    if (k < 0)
        fatal_stop("no DOL segment left to load\n"); /* the header tests rule this out */
    dol_state.loaded_mask |= (uint32_t)1 << k;

    const uint32_t address = header[dol_address_word + k];
    const uint32_t length = round_up_32(header[dol_length_word + k]);
    request_read(out, address, length, dol_state.dol_disc_offset + header[dol_offset_word + k]);
    if (k < dol_text_segment_count)
        invalidate_code_range(address, address + length);

    if (dol_state.loaded_mask == dol_state.present_mask) {
        /* The BSS is cleared now, before the last segment's read, so that a
           last segment lying inside the BSS area keeps its bytes. The read's
           destination is left alone: stores into it now would pull its cache
           blocks in ahead of the read and could later write stale bytes back
           over what the read brought. */
        clear_bss_between(header, 0, address);
        clear_bss_between(header, address + length, 0xFFFFFFFFu);
        loader_state.step++;
    }
    return 1;
}

/* The segment that step 4 requested last: the highest load address, and
   between equal addresses the highest segment number. */
static int last_requested_segment(const uint32_t *header)
{
    uint32_t highest_address = 0;
    int chosen = -1;
    for (int k = 0; k < dol_segment_count; k++) {
        const uint32_t address = header[dol_address_word + k];
        if ((dol_state.present_mask & ((uint32_t)1 << k)) != 0 &&
            (chosen < 0 || address >= highest_address)) {
            highest_address = address;
            chosen = k;
        }
    }
    return chosen;
}

static int read_disc_header(struct read_request_out out)
{
    /* The DOL header is still in sector_buffer: this call's read replaces it.
       The rounded-up read of the last segment may have brought up to 31 disc
       bytes in behind the segment; where they landed in the BSS area, they
       are zeroed now that the read is complete. */
    const uint32_t *header = sector_buffer.words;
    const int k = last_requested_segment(header);
    if (k >= 0) {
        const uint32_t end = header[dol_address_word + k] + header[dol_length_word + k];
        clear_bss_between(header, end, round_up_32(end));
    }
    request_read(out, buffer_address(), disc_header_read_length, 0);
    loader_state.step++;
    return 1;
}

/* The FST ends exactly at the end of main memory. */
static int read_fst(struct read_request_out out)
{
    loader_state.fst_offset = read_word(fst_offset_offset);
    loader_state.fst_size = read_word(fst_size_offset);
    loader_state.fst_address = (MAIN_MEMORY_END - loader_state.fst_size) & ~(uint32_t)31;
    request_read(out, loader_state.fst_address, round_up_32(loader_state.fst_size),
                 loader_state.fst_offset);
    loader_state.step++;
    return 1;
}

static int read_bi2(struct read_request_out out)
{
    loader_state.bi2_address = loader_state.fst_address - bi2_length;
    request_read(out, loader_state.bi2_address, bi2_length, bi2_disc_offset);
    loader_state.step++;
    return 1;
}

static void write_low_memory_word(uint32_t address, uint32_t value)
{
    *(volatile uint32_t *)address = value;
}

/* Tells the started program where the FST and bi2 lie and where memory ends. */
static int hand_off(uint32_t *length_out)
{
    write_low_memory_word(0x80000020u, 0x0D15EA5Eu);
    write_low_memory_word(0x80000024u, 1);
    write_low_memory_word(0x80000034u, loader_state.fst_address);
    write_low_memory_word(0x80000038u, loader_state.fst_address);
    write_low_memory_word(0x8000003Cu, loader_state.fst_size);
    write_low_memory_word(0x800000ECu, MAIN_MEMORY_END);
    write_low_memory_word(0x800000F0u, MAIN_MEMORY_SIZE);
    write_low_memory_word(0x800000F4u, loader_state.bi2_address);
    flush_data_range(LOW_MEMORY_START, LOW_MEMORY_END);
    *length_out = 0;
    loader_state.step++;
    return 0;
}

int loader_main(uint32_t *address_out, uint32_t *length_out, uint32_t *offset_out)
{
    if (loader_state.report_routine != 0)
        ((report_routine_type)loader_state.report_routine)("step %d\n", (int)loader_state.step);

    const struct read_request_out out = {address_out, length_out, offset_out};
    switch (loader_state.step) {
    case 0:
    case step_boot_record:
        return read_boot_record(out);
    case step_boot_catalog:
        return read_boot_catalog(out);
    case step_dol_header:
        return read_dol_header(out);
    case step_dol_segments:
        return read_dol_segment(out);
    case step_disc_header:
        return read_disc_header(out);
    case step_fst:
        return read_fst(out);
    case step_bi2:
        return read_bi2(out);
    case step_hand_off:
        return hand_off(length_out);
    default:
        /* Finished: a further call asks for nothing more. */
        *length_out = 0;
        return 0;
    }
}

uint32_t loader_close(void)
{
    return dol_state.entry_point;
}
