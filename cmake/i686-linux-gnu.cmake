# Cross-build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu; tests run
# under qemu-user (qemu-i386), so the 32-bit x86 code (SSE2 arithmetic, the
# x87 guard, the realigned stack) runs on every machine, also where the
# kernel runs no 32-bit programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The loader must find the cross libraries first: a machine with i386
# packages (Wine) has an i386 libc in /lib/i386-linux-gnu that qemu would
# otherwise hand the cross loader, and the two must not be mixed.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/i686-linux-gnu
    -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib)
