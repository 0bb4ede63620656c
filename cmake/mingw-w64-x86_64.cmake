# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant, whose libstdc++ has std::thread).
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
#         -DMORVAIN_CROSS_DEPS=<prefix of the cross-built libraries>
# scripts/windows does all of it, the libraries included (scripts/cross-deps windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(MORVAIN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVAIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVAIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVAIN_MINGW}-windres)
set(CMAKE_AR ${MORVAIN_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MORVAIN_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and from the prefix of our
# cross-built dependencies, never from the Linux system; programs from the host.
set(MORVAIN_CROSS_DEPS "" CACHE PATH "Install prefix of the cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVAIN_CROSS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${MORVAIN_MINGW} ${MORVAIN_CROSS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config: only the .pc files of the cross-built prefix.
set(ENV{PKG_CONFIG_LIBDIR} "${MORVAIN_CROSS_DEPS}/lib/pkgconfig:${MORVAIN_CROSS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Everything static: the programs need no DLL beside the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# GCC cannot align the Windows x64 stack to 32 or 64 bytes, so a spilled AVX
# register may land on an address that an aligned move would fault on; the
# assembler turns those moves into unaligned ones, which cost nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# ctest runs the Windows test programs through Wine; scripts/windows gives the prefix.
find_program(MORVAIN_WINE wine)
if(MORVAIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVAIN_WINE})
endif()
