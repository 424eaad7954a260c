# Eight blocks of code of 32 bytes each, in sections of their own, for the
# layout that gives every block a segment of its own (sample_many.ld): more
# executable segments than a DOL has text segments. Each block returns at
# once; the sample calls none of them.

        .macro  code_block number
        .section .text.block\number, "ax"
        .balign 32
        .globl  code_block_\number
code_block_\number:
        blr
        .balign 32, 0
        .endm

        code_block 0
        code_block 1
        code_block 2
        code_block 3
        code_block 4
        code_block 5
        code_block 6
        code_block 7
