/* The sample program linked by a plain script, as many programs are: no
   program headers of its own, so the linker chooses the segments, and may
   load its file header and program headers below the program. Each section
   starts and ends on a multiple of 32. */

ENTRY(_start)

SECTIONS
{
  . = 0x80003100;
  .text : ALIGN(32) { KEEP(*(.text.start)) *(.text .text.*) . = ALIGN(32); }
  .rodata : ALIGN(32) { *(.rodata .rodata.* .sdata2 .sdata2.*) . = ALIGN(32); }
  .data : ALIGN(32) { *(.data .data.* .sdata .sdata.*) . = ALIGN(32); }
  .bss : ALIGN(32) { *(.sbss .sbss.* .bss .bss.* COMMON) . = ALIGN(32); }
}
