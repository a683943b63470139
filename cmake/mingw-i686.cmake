# Cross-compiles for 32-bit Windows with mingw-w64. This file is the one
# place that picks the compilers.
#
# Thread model. The -posix compilers link winpthreads, which imports
# GetTickCount64: a program built with them is refused by the loader of any
# Windows before Vista. The shipped qvnSetup.exe is therefore always built
# with the -win32 compilers (QVN_SHIPPED_THREADS). GoogleTest needs
# std::mutex, which GCC 12's libstdc++ has with the posix model only, so a
# build with tests uses -posix (QVN_MINGW_THREADS) and builds qvnSetup.exe
# in a nested build of its own with the shipped model (cmake/shipped_exe.cmake).
# A build without tests (-DQVN_BUILD_TESTS=OFF: the demo, the benchmarks, a
# release) needs no -posix and builds the exe directly.
if(NOT QVN_MINGW_THREADS)
  if(DEFINED QVN_BUILD_TESTS AND NOT QVN_BUILD_TESTS)
    set(QVN_MINGW_THREADS win32)
  else()
    set(QVN_MINGW_THREADS posix)
  endif()
endif()
set(QVN_SHIPPED_THREADS win32)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QVN_MINGW_THREADS)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${QVN_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${QVN_MINGW_THREADS})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Every program built here runs on a clean Windows machine: no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine, in the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
