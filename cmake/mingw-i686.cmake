# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (the program
# users get). cmake/mingw-x86_64.cmake is its 64-bit twin, for the Wine tests
# on machines that cannot run 32-bit programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QV_MINGW_HOST i686-w64-mingw32)
# SSE2 (every x86 processor of the last twenty years has it): the decoders take
# the same SSE2 paths as on x86-64, and float arithmetic is done in SSE
# registers as there rather than in the x87 unit's wider ones.
set(QV_MINGW_FLAGS "-msse2 -mfpmath=sse")
set(QV_MINGW_LINK_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
