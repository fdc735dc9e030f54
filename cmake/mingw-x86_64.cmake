# Cross-compiling for 64-bit Windows with Debian's MinGW-w64: the same
# program as cmake/mingw-i686.cmake makes, for the Wine tests on machines
# whose kernel cannot run 32-bit programs (and so no 32-bit Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QV_MINGW_HOST x86_64-w64-mingw32)
# SSE2 is part of x86-64, and float arithmetic is done in SSE registers.
set(QV_MINGW_FLAGS "")
# ASLR over the whole 64-bit address space.
set(QV_MINGW_LINK_FLAGS "-Wl,--high-entropy-va")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
