/* The sample program in three segments at scattered addresses: the code,
   then the constants and the data (with its BSS) each far from it and the
   data below the constants, so that a DOL made from it has one text and two
   data segments whose load order differs from their order in the header. */

ENTRY(_start)

PHDRS
{
  code PT_LOAD FLAGS(5);       /* read, execute */
  constants PT_LOAD FLAGS(4);  /* read */
  data PT_LOAD FLAGS(6);       /* read, write */
}

SECTIONS
{
  . = 0x80003100;
  .text : ALIGN(32)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(32);
  } :code

  . = 0x80020000;
  .rodata : ALIGN(32)
  {
    *(.rodata .rodata.* .sdata2 .sdata2.*)
    . = ALIGN(32);
  } :constants

  . = 0x80010000;
  .data : ALIGN(32)
  {
    *(.data .data.* .sdata .sdata.*)
    . = ALIGN(32);
  } :data
  .bss : ALIGN(32)
  {
    *(.sbss .sbss.* .bss .bss.* COMMON)
    . = ALIGN(32);
  } :data

  /DISCARD/ : { *(.comment) *(.eh_frame) *(.note*) *(.gnu.*) }
}
