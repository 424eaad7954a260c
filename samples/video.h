/* The picture of the sample programs: a 640 x 480 YUY2 external framebuffer
   that the video interface shows, interlaced NTSC. Free-standing: the
   registers and values are the console's. */
#pragma once

#include "registers.h"

/* ---- The framebuffer ---- */

#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 480
#define WORDS_PER_LINE (SCREEN_WIDTH / 2) /* one word holds two pixels */
#define XFB_PHYSICAL 0x00F00000u          /* 15 MiB, far from program and stack */
#define XFB ((volatile u32*)(0xC0000000u | XFB_PHYSICAL)) /* uncached mirror */

/* Two pixels of one colour: Y Cb Y Cr. */
#define YUY2(y, cb, cr) (((u32)(y) << 24) | ((u32)(cb) << 16) | ((u32)(y) << 8) | (u32)(cr))

/* ---- Video interface: show the framebuffer, interlaced NTSC ---- */

#define VI_VTR REGISTER16(0xCC002000)
#define VI_DCR REGISTER16(0xCC002002)
#define VI_TFBL REGISTER32(0xCC00201C)
#define VI_BFBL REGISTER32(0xCC002024)
#define VI_PICCONF REGISTER16(0xCC002048)

#define VI_ADDRESS_SHIFTED (1u << 28) /* the address field holds address >> 5 */

static inline void show_framebuffer(void) {
  VI_VTR = (u16)((240 << 4) | 6);
  VI_TFBL = VI_ADDRESS_SHIFTED | (XFB_PHYSICAL >> 5);
  VI_BFBL = VI_ADDRESS_SHIFTED | ((XFB_PHYSICAL + SCREEN_WIDTH * 2) >> 5);
  VI_PICCONF = (u16)(80 | (40 << 8));
  VI_DCR = 1; /* enable last, once everything else is in place */
}
