/* The sample program in ten executable segments, end to end in memory: its
   start, eight blocks of code (code_blocks.S) each in a segment of its own,
   then the rest of its code; its constants, data and BSS in one data
   segment behind them. A DOL has seven text segments, so a converter must
   join segments that lie end to end. */

ENTRY(_start)

PHDRS
{
  start PT_LOAD FLAGS(5);
  block0 PT_LOAD FLAGS(5);
  block1 PT_LOAD FLAGS(5);
  block2 PT_LOAD FLAGS(5);
  block3 PT_LOAD FLAGS(5);
  block4 PT_LOAD FLAGS(5);
  block5 PT_LOAD FLAGS(5);
  block6 PT_LOAD FLAGS(5);
  block7 PT_LOAD FLAGS(5);
  code PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS
{
  . = 0x80003100;
  .text.start : ALIGN(32) { KEEP(*(.text.start)) . = ALIGN(32); } :start
  .text.block0 : { KEEP(*(.text.block0)) } :block0
  .text.block1 : { KEEP(*(.text.block1)) } :block1
  .text.block2 : { KEEP(*(.text.block2)) } :block2
  .text.block3 : { KEEP(*(.text.block3)) } :block3
  .text.block4 : { KEEP(*(.text.block4)) } :block4
  .text.block5 : { KEEP(*(.text.block5)) } :block5
  .text.block6 : { KEEP(*(.text.block6)) } :block6
  .text.block7 : { KEEP(*(.text.block7)) } :block7
  .text : ALIGN(32) { *(.text .text.*) . = ALIGN(32); } :code
  .data : ALIGN(32)
  {
    *(.rodata .rodata.* .sdata2 .sdata2.*)
    *(.data .data.* .sdata .sdata.*)
    . = ALIGN(32);
  } :data
  .bss : ALIGN(32) { *(.sbss .sbss.* .bss .bss.* COMMON) . = ALIGN(32); } :data

  /DISCARD/ : { *(.comment) *(.eh_frame) *(.note*) *(.gnu.*) }
}
