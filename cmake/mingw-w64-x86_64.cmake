# Cross-building the 64-bit Windows program with Debian's mingw-w64 (posix
# threads). VSN_WINDEPS names the folder where tools/build-windows installed
# SDL2, FFmpeg, GoogleTest and libjpeg-turbo built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VSN_WINDEPS AND DEFINED ENV{VSN_WINDEPS})
  set(VSN_WINDEPS $ENV{VSN_WINDEPS})
endif()
# Handed on to the try_compile projects CMake configures on the side.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VSN_WINDEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VSN_WINDEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows libraries only.
set(PKG_CONFIG_EXECUTABLE /usr/bin/x86_64-w64-mingw32-pkg-config CACHE FILEPATH "")
if(VSN_WINDEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${VSN_WINDEPS}/lib/pkgconfig)
endif()

# Test programs (and gtest_discover_tests) run under wine, through cmake/wine-run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
