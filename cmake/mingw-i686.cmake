# Cross-compiling for 32-bit Windows with Debian's MinGW-w64.
#
# The -posix compilers are the variant whose libstdc++ has std::thread and
# std::mutex. Everything is linked statically (libgcc, libstdc++, winpthreads),
# so the program needs only the DLLs that come with Windows.
#
# QV_WINDOWS_DEPS names the folder where scripts/build-windows installed
# GLEW, lib3ds and libopenmpt built for this target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(QV_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries built for the Windows target")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${QV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only: zlib's import library would tie the program to zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
# SSE2 (every x86 processor of the last twenty years has it): the decoders take
# the same SSE2 paths as on x86-64, and float arithmetic is done in SSE
# registers as there rather than in the x87 unit's wider ones.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release programs carry no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# pkg-config looks only at the target's libraries. (Checks that CMake compiles
# read this file again without the cache; they leave the setting alone.)
if(QV_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
