/* What every sample program needs to talk to the console's hardware: the
   fixed-size integers of a 32-bit big-endian PowerPC, and its memory-mapped
   registers, which must be read and written exactly as the code says. */
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

#define REGISTER16(address) (*(volatile u16*)(address))
#define REGISTER32(address) (*(volatile u32*)(address))
