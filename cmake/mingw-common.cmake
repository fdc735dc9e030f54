# What the MinGW-w64 toolchain files share; they set QV_MINGW_HOST (the
# compilers' prefix), QV_MINGW_FLAGS and QV_MINGW_LINK_FLAGS first.
#
# The -posix compilers are the variant whose libstdc++ has std::thread and
# std::mutex. Everything is linked statically (libgcc, libstdc++, winpthreads),
# so the program needs only the DLLs that come with Windows.
#
# QV_WINDOWS_DEPS names the folder where scripts/build-windows installed
# GLEW, lib3ds and libopenmpt built for this target.
set(CMAKE_C_COMPILER ${QV_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_HOST}-windres)

set(QV_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries built for the Windows target")
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_HOST} ${QV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only: zlib's import library would tie the program to zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_C_FLAGS_INIT "${QV_MINGW_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QV_MINGW_FLAGS}")
# Programs as Windows' own are linked: loaded at a random address (ASLR:
# --dynamicbase, with the base relocation table that lets the loader move the
# image) and with data pages that cannot be executed (DEP: --nxcompat).
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase,--enable-reloc-section,--nxcompat ${QV_MINGW_LINK_FLAGS}")
# Release programs carry no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# pkg-config looks only at the target's libraries. (Checks that CMake compiles
# read this file again without the cache; they leave the setting alone.)
if(QV_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
