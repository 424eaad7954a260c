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
   interface running. Built a third time with -DSILENT_LATE_PICTURE: the
   screen blue for three seconds, then the checkerboard, as a program that
   shows a plain screen while it starts and its menu after it; whoever
   watches must not take the first frames for all there is to see. */
#if defined(SILENT_ONE_COLOUR)
#define SECOND_COLOUR BLUE
#else
#define SECOND_COLOUR YELLOW
#endif

#define SQUARE 40 /* pixels; even, so squares cover whole words */

#if defined(SILENT_LATE_PICTURE)
/* The time base counts at a quarter of the 162 MHz bus clock. */
#define TIME_BASE_TICKS_PER_SECOND 40500000u
#define PLAIN_SCREEN_SECONDS 3u

static void fill_screen(u32 colour) {
  for (int w = 0; w < SCREEN_HEIGHT * WORDS_PER_LINE; ++w) XFB[w] = colour;
}

static u32 time_base_low(void) {
  u32 ticks;
  __asm__ volatile("mftb %0" : "=r"(ticks));
  return ticks;
}

/* The difference is taken in 32 bits, so that the low word wrapping around
   (every 106 seconds) does not end the wait early. */
static void wait_seconds(u32 seconds) {
  const u32 start = time_base_low();
  while (time_base_low() - start < seconds * TIME_BASE_TICKS_PER_SECOND) {
  }
}
#endif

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
#if defined(SILENT_LATE_PICTURE)
  fill_screen(BLUE);
  show_framebuffer();
  wait_seconds(PLAIN_SCREEN_SECONDS);
  draw_checkerboard();
#else
  draw_checkerboard();
  show_framebuffer();
#endif
  for (;;) {
  }
}
