/* The test loader runs at 0x81200000 with its entry routine first. */
ENTRY(loader_entry)
SECTIONS
{
  . = 0x81200000;
  .text : { *(.text.entry) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { *(.bss .bss.* .sbss .sbss.* COMMON) }
  /DISCARD/ : { *(.comment) *(.eh_frame) }
}
