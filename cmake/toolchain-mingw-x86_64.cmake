# Cross-compiles the Windows programs and their tests for x86_64 with Debian's MinGW-w64 (win32
# threads); tests run through Wine via scripts/wine/run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNOLT_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VARNOLT_MINGW_TRIPLE}-gcc-win32)
find_program(CMAKE_CXX_COMPILER NAMES ${VARNOLT_MINGW_TRIPLE}-g++-win32)
find_program(CMAKE_RC_COMPILER NAMES ${VARNOLT_MINGW_TRIPLE}-windres)
foreach(tool CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_RC_COMPILER)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} for ${VARNOLT_MINGW_TRIPLE} not found: install "
      "g++-mingw-w64-x86-64-win32")
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${VARNOLT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs run from a bare folder with no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(VARNOLT_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VARNOLT_SOURCE_ROOT}/scripts/wine/run")
