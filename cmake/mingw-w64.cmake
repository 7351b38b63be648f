# Cross-compiling for 64-bit Windows on Debian with mingw-w64 (the posix
# thread model, so std::thread, std::mutex and std::condition_variable work),
# linked statically: bmsctl.exe and the test programs need no DLL beside them.
#
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MT_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MT_MINGW_TRIPLET}-windres)

# Libraries and packages come from the mingw tree only, never from the
# Linux system's (whose headers and libraries do not fit a Windows program).
set(CMAKE_FIND_ROOT_PATH /usr/${MT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise: only .pc files of the mingw tree (there is no
# libmosquitto there, so the build goes without MQTT).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MT_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# GCC 12 warns falsely about overlapping copies and out-of-bounds copies
# inside libstdc++'s own string and vector code when optimizing (GCC bugs
# 105329, 107852: a vector of one element grown by insert). The Linux
# builds keep both warnings, and the sanitizer build checks the same code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict -Wno-array-bounds")

# The C and C++ runtimes and the thread library inside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release .exe carries no symbols (half its size); the needed DLLs are the
# system's own (kernel32, advapi32, setupapi, shell32, ws2_32, msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Programs built here run under wine (test discovery, ctest).
find_program(MT_WINE_PROGRAM NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(MT_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MT_WINE_PROGRAM})
endif()
