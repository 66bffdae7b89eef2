# Linux on another processor, from x86-64, with Debian's cross toolchain
# for the GNU triplet in XORFILE_TRIPLET (package g++-<triplet>); a preset
# names the triplet and the qemu-user emulator that runs its programs.
if(NOT XORFILE_TRIPLET)
  message(FATAL_ERROR "set XORFILE_TRIPLET, e.g. arm-linux-gnueabihf")
endif()
# try_compile projects read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES XORFILE_TRIPLET)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${XORFILE_TRIPLET})
set(CMAKE_C_COMPILER ${XORFILE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${XORFILE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${XORFILE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
