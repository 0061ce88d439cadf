# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model, for std::thread) against the
# static libraries that scripts/windows builds. The prefix comes from -DBRENLOW_WINDOWS_PREFIX=... or the
# environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRENLOW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRENLOW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRENLOW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRENLOW_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BRENLOW_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${BRENLOW_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT BRENLOW_WINDOWS_PREFIX AND DEFINED ENV{BRENLOW_WINDOWS_PREFIX})
  set(BRENLOW_WINDOWS_PREFIX "$ENV{BRENLOW_WINDOWS_PREFIX}")
endif()
if(NOT BRENLOW_WINDOWS_PREFIX)
  message(FATAL_ERROR "Set BRENLOW_WINDOWS_PREFIX to the folder scripts/windows builds the libraries into")
endif()
# try_compile projects read this file again and need the prefix too.
set(ENV{BRENLOW_WINDOWS_PREFIX} "${BRENLOW_WINDOWS_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRENLOW_WINDOWS_PREFIX)

# Libraries, headers and packages come from the prefix and the compiler's own folder, never the host's;
# programs (pkg-config, python) from the host.
set(CMAKE_FIND_ROOT_PATH "${BRENLOW_WINDOWS_PREFIX}" /usr/${BRENLOW_MINGW_TRIPLE})
set(CMAKE_PREFIX_PATH "${BRENLOW_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: no import library of a DLL is ever picked.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config reads the prefix's .pc files only, and gives the static flags (Libs.private too).
set(ENV{PKG_CONFIG_LIBDIR} "${BRENLOW_WINDOWS_PREFIX}/lib/pkgconfig:${BRENLOW_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Everything linked in: the executables import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
