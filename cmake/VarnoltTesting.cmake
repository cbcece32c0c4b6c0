# varnolt_add_gtest(TARGET PREFIX [TIMEOUT seconds] [DISPLAY] [FILTER pattern]
#                   [ENVIRONMENT VAR=VALUE ...])
#
# Adds every test of the GoogleTest program TARGET as PREFIX.Suite.Case, so that
# `ctest -R '^PREFIX\.'` picks one area, and gives each a timeout, so that a stuck test fails
# instead of holding up the run. The default of 60 s is ten times the slowest unit test on two
# cores under Wine; programs that burn many frames pass a longer one.
#
# DISPLAY (Windows builds): the tests make windows or read the screen, so they run on the
# headless X display of a Wine prefix of their own; a Wine session started without a display
# can never create windows later.
# FILTER and ENVIRONMENT add a second run of chosen tests with a changed environment; its
# tests are named PREFIX.Suite.Case as well, so PREFIX should say what is different.
function(varnolt_add_gtest target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "DISPLAY" "TIMEOUT;FILTER" "ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  set(discovery DISCOVERY_MODE ${VARNOLT_DISCOVERY_MODE})
  if(arg_DISPLAY)
    if(NOT VARNOLT_WINE_DISPLAY_EMULATOR)
      message(FATAL_ERROR "${target}: DISPLAY tests need the Windows build's Wine display")
    endif()
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "${VARNOLT_WINE_DISPLAY_EMULATOR}")
    list(APPEND properties FIXTURES_REQUIRED wine_display)
    # The first run may have to make the prefix, which takes Wine 10-20 s.
    list(APPEND discovery DISCOVERY_TIMEOUT 120)
  elseif(WIN32)
    list(APPEND discovery DISCOVERY_TIMEOUT 60)
  endif()
  set(filter)
  if(arg_FILTER)
    set(filter TEST_FILTER "${arg_FILTER}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    ${filter}
    ${discovery}
    PROPERTIES ${properties}
  )
endfunction()
