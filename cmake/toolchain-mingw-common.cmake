# What both Windows cross-builds share (mingw-w64, posix threads); the
# toolchain files for 32 and 64 bits set TARVIK_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TARVIK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIK_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also outside the root: a host's build finds an unpacked Tarvik ZIP
# given on CMAKE_PREFIX_PATH, as docs/windows.md says. Libraries and headers
# still come from the root only.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
