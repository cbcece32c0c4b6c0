# The Windows builds' settings, included by the top-level CMakeLists.txt when cross-building
# with MinGW-w64: the compiler flags and GoogleTest for MinGW, test discovery under Wine, the
# version header and resource scripts, and the headless X display of the tests that make
# windows.

# The AVX2 kernels' guard against aligned moves into a stack that Windows aligns to 16 bytes
# only: support/simd/simd_target.h says why it is this flag.
add_compile_options(-Wa,-muse-unaligned-vector-move)
# The linker's default stamps each program with the time of its link; without it two builds
# of one commit give the same files.
add_link_options(-Wl,--no-insert-timestamp)
# Speed is measured natively; Debian ships no Google Benchmark for MinGW.
set(VARNOLT_BENCHMARKS OFF)
# Debian ships GoogleTest for MinGW only as sources: build them with the project, which
# defines the same GTest::gtest and GTest::gtest_main targets as find_package.
set(VARNOLT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VARNOLT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# MinGW's win32 thread model has no std::mutex, which GoogleTest's Notification needs.
set(gtestWin32 ${CMAKE_CURRENT_LIST_DIR}/gtest-win32)
target_sources(gtest PRIVATE ${gtestWin32}/notification.cpp)
target_compile_options(gtest PUBLIC "SHELL:-include ${gtestWin32}/notification.h")

# Test discovery runs the test program, under Wine, so at test time rather than at build
# time; programs under Wine see the build machine's files on drive Z:.
set(VARNOLT_DISCOVERY_MODE PRE_TEST)
set(VARNOLT_BUILD_MACHINE_PATH_PREFIX "Z:")

# The project's version as the resource scripts and tests of the programs read it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/varnolt_version.h.in generated/varnolt_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
# varnolt_resource_script(SCRIPT FILE...): windres finds the files SCRIPT names in SCRIPT's
# folder, and writes no dependency file, so the script is rebuilt when one of the FILEs (in
# that folder) or the version changes.
function(varnolt_resource_script script)
  get_filename_component(folder ${script} DIRECTORY)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE files)
  set_source_files_properties(${script} PROPERTIES
    INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
    OBJECT_DEPENDS "${files};${CMAKE_BINARY_DIR}/generated/varnolt_version.h")
endfunction()

# Tests that make windows or capture the screen run on a headless X display in a Wine prefix
# of their own: a Wine session that a program without a display started has none to offer.
set(VARNOLT_WINE_DISPLAY_PREFIX ${CMAKE_BINARY_DIR}/wine-display)
set(VARNOLT_WINE_DISPLAY_EMULATOR ${CMAKE_COMMAND} -E env VARNOLT_WINE_DISPLAY=xvfb
  WINEPREFIX=${VARNOLT_WINE_DISPLAY_PREFIX} ${CMAKE_CROSSCOMPILING_EMULATOR})
# Once those tests are done, their Wine session and X server are ended.
add_test(NAME wine_display.stop
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine/prefix stop ${VARNOLT_WINE_DISPLAY_PREFIX})
set_tests_properties(wine_display.stop PROPERTIES FIXTURES_CLEANUP wine_display TIMEOUT 60)
