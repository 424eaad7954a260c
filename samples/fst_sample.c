/* The FST sample: a program that finds its own files on the disc it was
   booted from and reads them, as a game reads its data. It shows the three
   things such a program needs and nothing else:

   1. the file system table (FST), which the apploader left at the top of
      main memory and whose address it wrote to 0x80000038;
   2. a path looked up in the FST, folder by folder, which gives the file's
      byte offset on the disc and its length;
   3. the file read from the disc through the disc interface (DI), in
      DMA reads of whole 32-byte blocks.

   It reads the first line of `hello.txt` and the whole of `data/large.bin`,
   and sends one line over the EXI UART:

     marrowby fst sample: hello.txt: "FIRST LINE"; data/large.bin: N bytes, byte sum S

   where S is the sum of the file's bytes, modulo 2^32, in decimal. A file
   the FST does not hold, or a read the drive refuses, is told so, and the
   line ends there:

     marrowby fst sample: hello.txt is not in the FST
     marrowby fst sample: hello.txt: "FIRST LINE"; data/large.bin: the disc read at 0x58000000 failed

   One line, not one per file, so that whoever watches the log sees all or
   nothing. Put both files on the disc beside the program, for example:

     vorlin-mkdisc -o disc.iso fst_sample.dol hello.txt data/

   Free-standing: no library, no interrupts, no operating system; the
   registers and values are the console's. */

#include "exi_uart.h"

/* ---- Low memory: what the apploader leaves for the program ---- */

#define LOW_MEMORY_FST_ADDRESS REGISTER32(0x80000038)
#define LOW_MEMORY_FST_SIZE REGISTER32(0x8000003C)

#define MAIN_MEMORY_START 0x80000000u
#define MAIN_MEMORY_END 0x81800000u /* 24 MiB */

/* ---- The FST ----

   An array of 12-byte entries, then the table of their names. Entry 0 is
   the root folder. Each entry is three big-endian words, which this
   processor reads as they lie:
     word 0: the kind in the top byte (0 file, 1 folder) and the offset of
             the entry's name in the name table in the low 24 bits;
     word 1: a file's byte offset on the disc; a folder's parent entry;
     word 2: a file's length in bytes; for a folder, the entry one past its
             last: its files and folders are the entries between.
   The root's word 2 is thus the number of entries. Names end in a zero
   byte and are compared here byte for byte. */

struct fst_entry {
  u32 kind_and_name;
  u32 offset_or_parent;
  u32 length_or_next;
};

#define FST_KIND_FOLDER 1u

struct fst {
  const struct fst_entry* entries;
  u32 entry_count;
  const char* names;
  u32 names_size;
};

static int entry_is_folder(const struct fst_entry* entry) {
  return (entry->kind_and_name >> 24) == FST_KIND_FOLDER;
}

/* Finds the FST that the apploader left; 0 when low memory names none that
   lies whole in main memory and is laid out as an FST must be. */
static int find_fst(struct fst* table) {
  const u32 address = LOW_MEMORY_FST_ADDRESS;
  const u32 size = LOW_MEMORY_FST_SIZE;
  if (address < MAIN_MEMORY_START || address >= MAIN_MEMORY_END || address % 4 != 0 ||
      size < sizeof(struct fst_entry) || size > MAIN_MEMORY_END - address)
    return 0;
  const struct fst_entry* root = (const struct fst_entry*)address;
  const u32 count = root->length_or_next;
  if (!entry_is_folder(root) || count == 0 || count > size / sizeof(struct fst_entry)) return 0;
  table->entries = root;
  table->entry_count = count;
  table->names = (const char*)(root + count);
  table->names_size = size - count * (u32)sizeof(struct fst_entry);
  return 1;
}

/* Whether the entry's name is the `length` bytes at `name`. */
static int entry_has_name(const struct fst* table, const struct fst_entry* entry,
                          const char* name, u32 length) {
  const u32 at = entry->kind_and_name & 0x00FFFFFFu;
  if (at >= table->names_size || length >= table->names_size - at) return 0;
  const char* stored = table->names + at;
  for (u32 i = 0; i < length; ++i)
    if (stored[i] != name[i]) return 0;
  return stored[length] == '\0';
}

/* The entry of the file at `path` ("data/large.bin": folders separated by
   '/'), or 0 when there is no such file (entry 0 is the root, never a file).
   A folder's entries follow it, so the search walks forward: into a folder
   whose name matches the path's next part, over one whose name does not. */
static u32 find_file(const struct fst* table, const char* path) {
  u32 index = 1;                    /* the first entry inside the root */
  u32 end = table->entry_count;     /* one past the root's last */
  while (index < end) {
    u32 part_length = 0;
    while (path[part_length] != '\0' && path[part_length] != '/') ++part_length;
    const int last_part = path[part_length] == '\0';
    const struct fst_entry* entry = &table->entries[index];
    const int folder = entry_is_folder(entry);
    if (entry_has_name(table, entry, path, part_length)) {
      if (last_part) return folder ? 0 : index;
      if (!folder) return 0;
      /* Into the folder: its entries are index + 1 up to its word 2. */
      path += part_length + 1;
      end = entry->length_or_next < end ? entry->length_or_next : end;
      index += 1;
    } else {
      /* Over the entry, and over everything inside it if it is a folder. */
      index = folder && entry->length_or_next > index ? entry->length_or_next : index + 1;
    }
  }
  return 0;
}

/* ---- The disc interface ----

   One DMA read: the command and its two arguments (the disc offset in
   4-byte units and the length), where the bytes go and how many, then
   start. Memory address and length must be multiples of 32. The DMA writes
   memory behind the data cache's back, so the buffer's cache lines are
   written back before (or they could be written over the new bytes later)
   and dropped after (or the processor would read the old ones). */

#define DI_STATUS REGISTER32(0xCC006000)
#define DI_COMMAND_0 REGISTER32(0xCC006008)
#define DI_COMMAND_1 REGISTER32(0xCC00600C)
#define DI_COMMAND_2 REGISTER32(0xCC006010)
#define DI_DMA_ADDRESS REGISTER32(0xCC006014)
#define DI_DMA_LENGTH REGISTER32(0xCC006018)
#define DI_CONTROL REGISTER32(0xCC00601C)

#define DI_STATUS_CLEAR 0x54u      /* the break, transfer and error causes */
#define DI_STATUS_ERROR (1u << 2)  /* the drive refused the command */
#define DI_READ 0xA8000000u
#define DI_CONTROL_DMA_START 3u    /* bit 1: by DMA; bit 0: start */
#define DI_CONTROL_BUSY 1u

#define CACHE_LINE 32u
#define PHYSICAL(address) ((u32)(address) & 0x1FFFFFFFu)

static void flush_data_cache(const void* start, u32 length) {
  for (u32 line = 0; line < length; line += CACHE_LINE)
    __asm__ volatile("dcbf 0, %0" : : "r"((const u8*)start + line) : "memory");
  __asm__ volatile("sync" : : : "memory");
}

static void drop_data_cache(const void* start, u32 length) {
  for (u32 line = 0; line < length; line += CACHE_LINE)
    __asm__ volatile("dcbi 0, %0" : : "r"((const u8*)start + line) : "memory");
  __asm__ volatile("sync" : : : "memory");
}

/* Reads `length` bytes from `disc_offset` to `destination`; all three are
   multiples of 32. 1 when the drive delivered them all. */
static int disc_read(void* destination, u32 disc_offset, u32 length) {
  flush_data_cache(destination, length);
  DI_STATUS = DI_STATUS_CLEAR;
  DI_COMMAND_0 = DI_READ;
  DI_COMMAND_1 = disc_offset >> 2;
  DI_COMMAND_2 = length;
  DI_DMA_ADDRESS = PHYSICAL(destination);
  DI_DMA_LENGTH = length;
  DI_CONTROL = DI_CONTROL_DMA_START;
  while (DI_CONTROL & DI_CONTROL_BUSY) {
  }
  drop_data_cache(destination, length);
  return (DI_STATUS & DI_STATUS_ERROR) == 0 && DI_DMA_LENGTH == 0;
}

/* ---- A file's bytes ----

   A file may begin anywhere on the disc and end anywhere, but a read goes
   by whole 32-byte blocks: each piece is read from the block that holds its
   first byte, and the piece starts that many bytes into the buffer. The
   buffer is in the BSS area, which the apploader cleared. */

#define BUFFER_SIZE 0x8000u
#define LARGEST_PIECE (BUFFER_SIZE - CACHE_LINE)

static u8 read_buffer[BUFFER_SIZE] __attribute__((aligned(32)));

struct file_place {
  u32 disc_offset;
  u32 length;
};

static u32 round_up_32(u32 n) { return (n + 31u) & ~31u; }

/* Reads `count` bytes (at most LARGEST_PIECE) from `position` in the file;
   their address in the buffer, or 0 when the drive failed. */
static const u8* read_piece(struct file_place file, u32 position, u32 count) {
  const u32 first = file.disc_offset + position;
  const u32 block = first & ~31u;
  const u32 skip = first - block;
  if (!disc_read(read_buffer, block, round_up_32(skip + count))) return 0;
  return read_buffer + skip;
}

/* ---- The line ---- */

#define LINE_SIZE 256u
#define FIRST_LINE_LARGEST 100u /* characters of hello.txt's first line shown */

struct line {
  char text[LINE_SIZE];
  u32 used;
};

/* Appends what fits, keeping room for the "\r\n" and the zero byte. */
static void append_bytes(struct line* out, const char* bytes, u32 count) {
  for (u32 i = 0; i < count && out->used < LINE_SIZE - 3; ++i) out->text[out->used++] = bytes[i];
}

static void append(struct line* out, const char* text) {
  u32 count = 0;
  while (text[count] != '\0') ++count;
  append_bytes(out, text, count);
}

static void append_decimal(struct line* out, u32 value) {
  char digits[10];
  u32 count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) append_bytes(out, &digits[--count], 1);
}

static void append_hex(struct line* out, u32 value) {
  static const char hex_digits[16] = "0123456789ABCDEF";
  append(out, "0x");
  for (int shift = 28; shift >= 0; shift -= 4) append_bytes(out, &hex_digits[(value >> shift) & 15u], 1);
}

static void send(struct line* out) {
  out->text[out->used++] = '\r';
  out->text[out->used++] = '\n';
  out->text[out->used] = '\0';
  uart_write_line(out->text);
}

/* Where the file at `path` lies, or 0 after saying on the line why not. */
static int find_place(const struct fst* table, const char* path, struct file_place* place,
                      struct line* out) {
  const u32 index = find_file(table, path);
  if (index == 0) {
    append(out, path);
    append(out, " is not in the FST");
    return 0;
  }
  place->disc_offset = table->entries[index].offset_or_parent;
  place->length = table->entries[index].length_or_next;
  return 1;
}

static void say_read_failed(struct line* out, const char* path, u32 disc_offset) {
  append(out, path);
  append(out, ": the disc read at ");
  append_hex(out, disc_offset);
  append(out, " failed");
}

/* `path: "its first line"`, up to the first line break. The line break is
   not sent: a carriage return would end the line in the log early. */
static int tell_first_line(const struct fst* table, const char* path, struct line* out) {
  struct file_place file;
  if (!find_place(table, path, &file, out)) return 0;
  const u32 count = file.length < FIRST_LINE_LARGEST ? file.length : FIRST_LINE_LARGEST;
  const u8* bytes = read_piece(file, 0, count);
  if (bytes == 0) {
    say_read_failed(out, path, file.disc_offset);
    return 0;
  }
  u32 length = 0;
  while (length < count && bytes[length] != '\n' && bytes[length] != '\r') ++length;
  append(out, path);
  append(out, ": \"");
  append_bytes(out, (const char*)bytes, length);
  append(out, "\"");
  return 1;
}

/* `path: N bytes, byte sum S`, from the whole file, piece by piece. */
static int tell_byte_sum(const struct fst* table, const char* path, struct line* out) {
  struct file_place file;
  if (!find_place(table, path, &file, out)) return 0;
  u32 sum = 0;
  for (u32 position = 0; position < file.length;) {
    const u32 left = file.length - position;
    const u32 count = left < LARGEST_PIECE ? left : LARGEST_PIECE;
    const u8* bytes = read_piece(file, position, count);
    if (bytes == 0) {
      say_read_failed(out, path, file.disc_offset + position);
      return 0;
    }
    for (u32 i = 0; i < count; ++i) sum += bytes[i];
    position += count;
  }
  append(out, path);
  append(out, ": ");
  append_decimal(out, file.length);
  append(out, " bytes, byte sum ");
  append_decimal(out, sum);
  return 1;
}

/* The line lives in the BSS area too: the stack is for small things. */
static struct line report;

void sample_main(void) {
  struct line* out = &report;
  out->used = 0;
  append(out, "marrowby fst sample: ");
  struct fst table;
  if (!find_fst(&table)) {
    append(out, "no FST in low memory (0x80000038 holds ");
    append_hex(out, LOW_MEMORY_FST_ADDRESS);
    append(out, ")");
  } else if (tell_first_line(&table, "hello.txt", out)) {
    append(out, "; ");
    tell_byte_sum(&table, "data/large.bin", out);
  }
  send(out);
  for (;;) {
  }
}
