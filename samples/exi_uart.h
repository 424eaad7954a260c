/* One line of text over the EXI UART (channel 0, device 1), which emulators
   write to their log; Dolphin logs the line when it receives a carriage
   return. Free-standing: the registers and values are the console's. */
#pragma once

#include "registers.h"

#define EXI0_CSR REGISTER32(0xCC006800)
#define EXI0_CR REGISTER32(0xCC00680C)
#define EXI0_DATA REGISTER32(0xCC006810)

#define EXI_SELECT_DEVICE_1_CLOCK_3 ((1u << 8) | (3u << 4))
#define EXI_WRITE_START (1u << 2 | 1u)
#define EXI_UART_WRITE_COMMAND 0xA0010000u

/* An immediate write of up to 4 bytes, from the top of the word. */
static inline void exi_transfer(u32 word, u32 byte_count) {
  EXI0_DATA = word;
  EXI0_CR = ((byte_count - 1) << 4) | EXI_WRITE_START;
  while (EXI0_CR & 1u) {
  }
}

/* Sends the text as it is: it should end in "\r\n", and hold no other
   carriage return, so that it makes one line of the log. */
static inline void uart_write_line(const char* text) {
  EXI0_CSR = EXI_SELECT_DEVICE_1_CLOCK_3;
  exi_transfer(EXI_UART_WRITE_COMMAND, 4);
  for (const char* c = text; *c != '\0'; ++c) exi_transfer((u32)(u8)*c << 24, 1);
  EXI0_CSR = 0;
}
