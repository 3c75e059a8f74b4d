# Cross-building for 64-bit Windows with Debian's mingw-w64 (the -posix thread flavour, so
# std::thread and friends work). Everything is linked statically: the program is one .exe
# that needs no libstdc++, libgcc or libwinpthread DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNAVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNAVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNAVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNAVEL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TARNAVEL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARNAVEL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${TARNAVEL_MINGW_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TARNAVEL_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TARNAVEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Build-time tools (the strip and icon generators) and test discovery run the Windows
# programs they build, through Wine; see cmake/wine-run.sh.in.
set(TARNAVEL_WINE_EMULATOR ON)
