# Cross-compiles the Windows programs and their tests for i686 with Debian's MinGW-w64 (win32
# threads); tests run through Wine via scripts/wine/run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VARNOLT_MINGW_TRIPLE i686-w64-mingw32)
set(VARNOLT_MINGW_PACKAGE g++-mingw-w64-i686-win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
