# What both MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR,
# VARNOLT_MINGW_TRIPLE and VARNOLT_MINGW_PACKAGE first.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${VARNOLT_MINGW_TRIPLE}-gcc-win32)
find_program(CMAKE_CXX_COMPILER NAMES ${VARNOLT_MINGW_TRIPLE}-g++-win32)
find_program(CMAKE_RC_COMPILER NAMES ${VARNOLT_MINGW_TRIPLE}-windres)
foreach(tool CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_RC_COMPILER)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} for ${VARNOLT_MINGW_TRIPLE} not found: install "
      "${VARNOLT_MINGW_PACKAGE}")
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
