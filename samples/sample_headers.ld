/* The sample program with its file header and program headers loaded in
   front of the code, in the code's own segment: the place for them is made
   with SIZEOF_HEADERS and named in PHDRS. The code starts at 0x80003100. */

ENTRY(_start)

PHDRS
{
  headers PT_PHDR PHDRS;
  text PT_LOAD FILEHDR PHDRS FLAGS(5);  /* read, execute */
  data PT_LOAD FLAGS(6);                /* read, write */
}

SECTIONS
{
  . = 0x80003000 + SIZEOF_HEADERS;
  .text : ALIGN(0x100) { KEEP(*(.text.start)) *(.text .text.*) . = ALIGN(32); } :text
  .rodata : ALIGN(32) { *(.rodata .rodata.* .sdata2 .sdata2.*) . = ALIGN(32); } :text
  .data : ALIGN(32) { *(.data .data.* .sdata .sdata.*) . = ALIGN(32); } :data
  .bss : ALIGN(32) { *(.sbss .sbss.* .bss .bss.* COMMON) . = ALIGN(32); } :data
}
