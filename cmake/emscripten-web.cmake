# Building for WebAssembly with Debian's Emscripten: its own toolchain, the prefix of
# our cross-built libraries, and node to run programs (tests, CMake's checks).
#   cmake --preset web   (scripts/web does it all; the libraries: scripts/cross-deps web)
set(MORVAIN_CROSS_DEPS "" CACHE PATH "Install prefix of the cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVAIN_CROSS_DEPS)
# Plain node: the toolchain's default flags for it make node exit 9, which CMake's
# type-size checks would then read as a size.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node CACHE FILEPATH "Runs the programs built here")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(MORVAIN_CROSS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MORVAIN_CROSS_DEPS})
endif()
