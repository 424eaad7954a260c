/* The sample console program: puts colour bars and the word MARROWBY on the
   screen and sends one line over the EXI UART, so that an emulator's screen
   and its log both show that the disc booted. Free-standing: no library, no
   floating point, no time base; the registers and values are the console's.

   The greeting and the font live in initialised data and the BSS probe in
   BSS, so the line is only sent as written when the data segment was loaded
   and the BSS area is zero. They have external linkage so that the compiler
   neither turns them into constants nor assumes what they hold. */

#include "exi_uart.h"
#include "video.h"

/* ---- The picture, in the framebuffer of video.h ---- */

#define BLACK YUY2(16, 128, 128)
#define WHITE YUY2(235, 128, 128)

/* Full-intensity colour bars, left to right. */
static const u32 colour_bars[8] = {
    YUY2(235, 128, 128), /* white */
    YUY2(210, 16, 146),  /* yellow */
    YUY2(170, 166, 16),  /* cyan */
    YUY2(145, 54, 34),   /* green */
    YUY2(106, 202, 222), /* magenta */
    YUY2(81, 90, 240),   /* red */
    YUY2(41, 240, 110),  /* blue */
    YUY2(16, 128, 128),  /* black */
};

#define BARS_HEIGHT 300

/* 5 x 7 glyphs, one row per byte, the leftmost pixel in bit 4. */
#define GLYPH_WIDTH 5
#define GLYPH_HEIGHT 7
#define GLYPH_SCALE 12 /* even, so glyph pixels cover whole words */

u8 word_glyphs[8][GLYPH_HEIGHT] = {
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, /* M */
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, /* A */
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, /* R */
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, /* R */
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, /* O */
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, /* W */
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, /* B */
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, /* Y */
};

#define WORD_COLUMNS (8 * (GLYPH_WIDTH + 1) - 1)
#define WORD_LEFT ((SCREEN_WIDTH - WORD_COLUMNS * GLYPH_SCALE) / 2)
#define WORD_TOP (BARS_HEIGHT + (SCREEN_HEIGHT - BARS_HEIGHT - GLYPH_HEIGHT * GLYPH_SCALE) / 2)

static int word_pixel_is_set(int x, int y) {
  if (x < WORD_LEFT || y < WORD_TOP) return 0;
  const int column = (x - WORD_LEFT) / GLYPH_SCALE;
  const int row = (y - WORD_TOP) / GLYPH_SCALE;
  if (column >= WORD_COLUMNS || row >= GLYPH_HEIGHT) return 0;
  const int glyph = column / (GLYPH_WIDTH + 1);
  const int glyph_column = column % (GLYPH_WIDTH + 1);
  if (glyph_column == GLYPH_WIDTH) return 0;
  return (word_glyphs[glyph][row] >> (GLYPH_WIDTH - 1 - glyph_column)) & 1;
}

static void draw_picture(void) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    volatile u32* line = XFB + y * WORDS_PER_LINE;
    for (int w = 0; w < WORDS_PER_LINE; ++w) {
      const int x = 2 * w;
      u32 colour;
      if (y < BARS_HEIGHT)
        colour = colour_bars[x / (SCREEN_WIDTH / 8)];
      else
        colour = word_pixel_is_set(x, y) ? WHITE : BLACK;
      line[w] = colour;
    }
  }
}

/* ---- The line ---- */

char greeting[] = "marrowby sample: hello from the disc\r\n";
char bss_dirty[] = "marrowby sample: BSS area not cleared\r\n";

/* Never written, so all zero when the loader cleared the BSS area. */
u32 bss_probe[64];

static int bss_is_clear(void) {
  for (int i = 0; i < 64; ++i)
    if (bss_probe[i] != 0) return 0;
  return 1;
}

/* clang may turn struct copies and clears into calls to these. */
void* memcpy(void* destination, const void* source, unsigned long count) {
  u8* d = destination;
  const u8* s = source;
  while (count-- > 0) *d++ = *s++;
  return destination;
}

void* memset(void* destination, int value, unsigned long count) {
  u8* d = destination;
  while (count-- > 0) *d++ = (u8)value;
  return destination;
}

void sample_main(void) {
  draw_picture();
  show_framebuffer();
  uart_write_line(bss_is_clear() ? greeting : bss_dirty);
  for (;;) {
  }
}
