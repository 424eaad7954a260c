/* The silent sample: puts a checkerboard on the screen and sends nothing
   over the EXI UART, like most real programs. An emulator can only tell
   that it runs from what the video interface shows. Free-standing: no
   library, no data, no BSS; the registers and values are the console's. */

#include "video.h"

/* ---- The picture, in the framebuffer of video.h ---- */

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

/* start.S calls this one. */
void sample_main(void) {
  draw_checkerboard();
  show_framebuffer();
  for (;;) {
  }
}
