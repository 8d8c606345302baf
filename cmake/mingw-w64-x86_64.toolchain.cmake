# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread
# flavour, whose libstdc++ has std::thread and std::mutex).
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.toolchain.cmake \
#     -DTALVIRON_WINDOWS_PREFIX=<prefix holding the Windows dependencies>
#
# tools/windows-tests.sh does this, with Firebird's headers, nlohmann/json and
# a cross-built GoogleTest staged in such a prefix.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVIRON_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVIRON_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVIRON_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVIRON_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TALVIRON_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TALVIRON_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the MinGW tree and from the prefixes the
# caller names, never from the host's /usr: glibc's headers in the include
# path break every Windows compile. Programs (windres, a host python) may
# come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TALVIRON_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The staged prefix is a root of its own, so it is searched as it is rather
# than looked for under /usr/x86_64-w64-mingw32.
if(TALVIRON_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TALVIRON_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${TALVIRON_WINDOWS_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVIRON_WINDOWS_PREFIX)

# The runtime (libgcc, libstdc++, winpthread) goes into every executable and
# DLL, so they run on a bare Windows or under Wine without the MinGW DLLs
# beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
