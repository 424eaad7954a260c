# Entry of the sample program. Whoever starts it (the apploader's boot ROM or
# an emulator loading the DOL directly) jumps here with no stack of our own:
# put r1 just below 0x81700000, clear of the FST and bi2 block at the top of
# main memory, with a zero back-chain word, then run sample_main, which never returns;
# should it return, we stay here.

        .section .text.start, "ax"
        .globl _start
_start:
        lis     1, 0x816F
        ori     1, 1, 0xFFF0
        li      0, 0
        stw     0, 0(1)
        bl      sample_main
1:      b       1b
