/* Link layout of the apploader body.

   The boot ROM copies the body from disc offset 0x2460 to 0x81200000 and calls
   its first byte, so the image is linked to run there with loader_entry first:

     0x81200000  .text     loader_entry (.text.entry), then the other code
                 .rodata   constant texts and tables
                 .data     loader_state, dol_state and any other initialised
                           data; zero-initialised input sections are placed
                           here too, so that the raw image carries them
                 .sector_buffer  the 2048-byte read buffer, 32-byte aligned,
                           last
     0x812020E0  end of the body: the build pads the raw image with zeros to
                 exactly 0x20E0 bytes and refuses a longer one.

   Memory that a loaded program may fill ends at 0x81200000, where the body
   begins; the FST and the bi2 block go to the top of main memory, above it. */

ENTRY(loader_entry)

SECTIONS
{
    . = 0x81200000;

    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }

    .rodata : {
        *(.rodata .rodata.* .sdata2 .sdata2.* .sbss2 .sbss2.*)
    }

    .data : {
        *(.data .data.* .sdata .sdata.*)
        *(.sbss .sbss.* .bss .bss.* COMMON)
    }

    .sector_buffer ALIGN(32) : {
        KEEP(*(.sector_buffer))
    }

    /DISCARD/ : {
        *(.comment .note .note.* .eh_frame .eh_frame_hdr)
    }
}

ASSERT(loader_entry == 0x81200000, "loader_entry must be the first byte of the apploader body")
ASSERT(sector_buffer % 32 == 0, "sector_buffer must start on a 32-byte cache block")
