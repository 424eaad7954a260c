# gcc for the console's processor (32-bit big-endian PowerPC 750), free-standing:
# no C library, no start files, no position-independent code.
#   VORLIN_TEST_PPC_GCC   powerpc-linux-gnu-gcc
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_C_COMPILER ${VORLIN_TEST_PPC_GCC})
set(CMAKE_ASM_COMPILER ${VORLIN_TEST_PPC_GCC})
# The compiler checks link no program: there is no C library to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-mcpu=750 -ffreestanding -fno-builtin -fno-pie")
set(CMAKE_ASM_FLAGS_INIT "-mcpu=750")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -nostartfiles -no-pie -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments")
