/* Layout of the sample program: one executable segment (code and constants)
   and one data segment whose memory size beyond its file size is the BSS.
   Every section starts and ends on a multiple of 32, so each DOL segment's
   address, file offset and length are multiples of 32 too.

   The load addresses come from the command line; the defaults give the usual
   layout, text at 0x80003100 with the data right behind it:
     --defsym=text_base=ADDRESS   where the executable segment goes
     --defsym=data_base=ADDRESS   where the data segment goes            */

ENTRY(_start)

PHDRS
{
  text PT_LOAD FLAGS(5);   /* read, execute */
  data PT_LOAD FLAGS(6);   /* read, write */
}

SECTIONS
{
  . = DEFINED(text_base) ? text_base : 0x80003100;
  .text : ALIGN(32)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    *(.rodata .rodata.* .sdata2 .sdata2.*)
    . = ALIGN(32);
  } :text

  . = DEFINED(data_base) ? data_base : ALIGN(32);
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

  /DISCARD/ : { *(.comment) *(.eh_frame) *(.note*) *(.ARM.*) *(.gnu.*) }
}
