/* The silent sample: puts a checkerboard on the screen and sends nothing
   over the EXI UART, like most real programs. An emulator can only tell
   that it runs from what the video interface shows. Free-standing: no
   library, no data, no BSS; the registers and values are the console's. */

typedef unsigned short u16;
typedef unsigned int u32;

#define REGISTER16(address) (*(volatile u16*)(address))
#define REGISTER32(address) (*(volatile u32*)(address))

/* ---- The picture: a 640 x 480 YUY2 external framebuffer ---- */

#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 480
#define WORDS_PER_LINE (SCREEN_WIDTH / 2) /* one word holds two pixels */
#define XFB_PHYSICAL 0x00F00000u          /* far from program and stack */
#define XFB ((volatile u32*)(0xC0000000u | XFB_PHYSICAL)) /* uncached mirror */

/* Two pixels of one colour: Y Cb Y Cr. */
#define YUY2(y, cb, cr) (((u32)(y) << 24) | ((u32)(cb) << 16) | ((u32)(y) << 8) | (u32)(cr))

#define BLUE YUY2(41, 240, 110)
#define YELLOW YUY2(210, 16, 146)

/* Built a second time with -DSILENT_ONE_COLOUR, the whole screen blue: the
   end-to-end tests' program whose every frame is of one colour, which an
   emulator can tell from a program that never started only by the video
   interface running. */
#if defined(SILENT_ONE_COLOUR)
#define SECOND_COLOUR BLUE
#else
#define SECOND_COLOUR YELLOW
#endif
#define SQUARE 40 /* pixels; even, so squares cover whole words */

static void draw_checkerboard(void) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    volatile u32* line = XFB + y * WORDS_PER_LINE;
    for (int w = 0; w < WORDS_PER_LINE; ++w) {
      const int x = 2 * w;
      line[w] = ((x / SQUARE + y / SQUARE) & 1) != 0 ? SECOND_COLOUR : BLUE;
    }
  }
}

/* ---- Video interface: show the framebuffer, interlaced NTSC ---- */

#define VI_VTR REGISTER16(0xCC002000)
#define VI_DCR REGISTER16(0xCC002002)
#define VI_TFBL REGISTER32(0xCC00201C)
#define VI_BFBL REGISTER32(0xCC002024)
#define VI_PICCONF REGISTER16(0xCC002048)

#define VI_ADDRESS_SHIFTED (1u << 28) /* the address field holds address >> 5 */

static void show_framebuffer(void) {
  VI_VTR = (u16)((240 << 4) | 6);
  VI_TFBL = VI_ADDRESS_SHIFTED | (XFB_PHYSICAL >> 5);
  VI_BFBL = VI_ADDRESS_SHIFTED | ((XFB_PHYSICAL + SCREEN_WIDTH * 2) >> 5);
  VI_PICCONF = (u16)(80 | (40 << 8));
  VI_DCR = 1; /* enable last, once everything else is in place */
}

/* start.S calls this one. */
void sample_main(void) {
  draw_checkerboard();
  show_framebuffer();
  for (;;) {
  }
}
