# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads):
#   apt-get install g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
#   scripts/build-windows-deps.sh            (into build-win-deps/prefix, once)
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVX40_WINDOWS_DEPS_PREFIX=$PWD/build-win-deps/prefix \
#         -DVX40_BUILD_GUI=OFF -DVX40_BUILD_TOOLS=OFF -DVX40_BUILD_BENCH=OFF
#
# Executables are linked statically, so they run without the compiler's
# runtime DLLs next to them (under Wine as on Windows). JUCE comes from the
# build machine's JUCE package: its module sources and CMake support are
# platform independent. With -DVX40_BUILD_GUI=OFF only JUCE's core and audio
# modules are built; vx40ctl needs libmpg123 for Windows, and the window also
# libpng and libjpeg (all from VX40_WINDOWS_DEPS_PREFIX below).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VX40_MINGW_PREFIX x86_64-w64-mingw32)

# The -posix variants: std::thread and std::mutex on winpthreads.
find_program(CMAKE_C_COMPILER   NAMES ${VX40_MINGW_PREFIX}-gcc-posix ${VX40_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VX40_MINGW_PREFIX}-g++-posix ${VX40_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER  NAMES ${VX40_MINGW_PREFIX}-windres windres)

# Libraries built for Windows outside the compiler's tree (libpng and libjpeg
# for the window, libmpg123 for the MP3 check, made by scripts/build-windows-deps.sh): name their prefix with
# -DVX40_WINDOWS_DEPS_PREFIX=DIR to search it like the compiler's own.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VX40_WINDOWS_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${VX40_MINGW_PREFIX} ${VX40_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# pkg-config (libmpg123) looks only into that prefix, never at the build
# machine's own .pc files, whose libraries are Linux ones.
if(VX40_WINDOWS_DEPS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${VX40_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${VX40_MINGW_PREFIX}/lib/pkgconfig")
endif()
# Packages may come from the host: JUCE's CMake package is a host tool
# (module sources plus juceaide, which runs on the build machine).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if(NOT DEFINED JUCE_DIR)
    file(GLOB VX40_HOST_JUCE_DIRS /usr/lib/x86_64-linux-gnu/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(VX40_HOST_JUCE_DIRS)
        list(GET VX40_HOST_JUCE_DIRS 0 VX40_HOST_JUCE_DIR)
        set(JUCE_DIR ${VX40_HOST_JUCE_DIR} CACHE PATH "JUCE's CMake package on the build machine")
    endif()
endif()

# Large translation units (JUCE's amalgamated modules) exceed COFF's section limit without -mbig-obj.
set(CMAKE_C_FLAGS_INIT   "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

# Static C and C++ runtimes and winpthreads; then what juce_core and the serial
# code need from Windows, followed by CMake's usual Windows libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CXX_STANDARD_LIBRARIES
    "-lz -lws2_32 -lwininet -lversion -lshlwapi -lwinmm -lsetupapi -limm32 -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
set(CMAKE_C_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES}")
