# varnolt_add_gtest(TARGET PREFIX [TIMEOUT seconds] [DISPLAY] [FILTER pattern]
#                   [ENVIRONMENT VAR=VALUE ...])
#
# Adds every test of the GoogleTest program TARGET as PREFIX.Suite.Case, so that
# `ctest -R '^PREFIX\.'` picks one area, and gives each a timeout, so that a stuck test fails
# instead of holding up the run. The default of 60 s is ten times the slowest unit test on two
# cores under Wine; programs that burn many frames pass a longer one.
#
# DISPLAY (Windows builds): the tests make windows or read the screen, so they run on the
# headless X display of a Wine prefix of their own, one at a time; a Wine session started
# without a display can never create windows later.
# FILTER and ENVIRONMENT add a second run of chosen tests with a changed environment; its
# tests are named PREFIX.Suite.Case as well, so PREFIX should say what is different. With a
# FILTER, the test PREFIX.TestFilter.EveryPatternSelectsATest fails when one of its patterns
# selects no test of TARGET (a suite renamed or gone).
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
    # One screen for all of them: a test reading it back must not find another's window there.
    list(APPEND properties FIXTURES_REQUIRED wine_display RESOURCE_LOCK wine_display_screen)
    # The first run may have to make the prefix, which takes Wine 10-20 s.
    list(APPEND discovery DISCOVERY_TIMEOUT 120)
  elseif(WIN32)
    list(APPEND discovery DISCOVERY_TIMEOUT 60)
  endif()
  set(filter)
  if(arg_FILTER)
    set(filter TEST_FILTER "${arg_FILTER}")
    # The emulator's words joined by "|": a list would not survive the command line.
    set(emulator "$<JOIN:$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>,|>")
    add_test(NAME ${prefix}.TestFilter.EveryPatternSelectsATest
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> "-DEMULATOR=${emulator}"
        "-DFILTER=${arg_FILTER}" -P ${PROJECT_SOURCE_DIR}/cmake/check_test_filter.cmake)
    set_tests_properties(${prefix}.TestFilter.EveryPatternSelectsATest PROPERTIES
      TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    ${filter}
    ${discovery}
    PROPERTIES ${properties}
  )
endfunction()

# varnolt_add_fuzz_target(NAME SOURCES file... LIBRARIES lib... SEEDS dir [SECONDS s]
#                         [MAX_LEN bytes])
#
# In a fuzzing build (VARNOLT_FUZZ, with clang: scripts/test.sh makes one), builds the libFuzzer
# program fuzz_NAME under AddressSanitizer and UndefinedBehaviorSanitizer and runs it as test
# fuzz.NAME (label fuzz) for SECONDS (default 30) from the seed corpus SEEDS, growing a corpus
# of its own in the build folder. A crash, a sanitizer report, a leak, an input slower than
# 10 s or more than 2 GB of memory fails the test; the reproducer lands in the build folder.
# Elsewhere it does nothing, so folders call it unconditionally.
function(varnolt_add_fuzz_target name)
  if(NOT VARNOLT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SEEDS;SECONDS;MAX_LEN" "SOURCES;LIBRARIES")
  if(NOT arg_SECONDS)
    set(arg_SECONDS 30)
  endif()
  if(NOT arg_MAX_LEN)
    set(arg_MAX_LEN 4096)
  endif()
  add_executable(fuzz_${name} ${arg_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${arg_LIBRARIES})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets fuzz_${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}_corpus)
  add_test(NAME fuzz.${name}
    COMMAND sh -c "mkdir -p \"$1\" && cd \"$2\" && exec \"$3\" -max_total_time=$4 -max_len=$5 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \"$1\" \"$6\""
      sh ${corpus} ${CMAKE_CURRENT_BINARY_DIR} $<TARGET_FILE:fuzz_${name}> ${arg_SECONDS}
      ${arg_MAX_LEN} ${arg_SEEDS})
  math(EXPR timeout "${arg_SECONDS} + 120")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()

# varnolt_add_script_test(NAME SCRIPT LABEL label [TIMEOUT seconds] [ENVIRONMENT VAR=VALUE ...]
#                         [ARGS ...])
#
# Runs SCRIPT, of the calling folder, with bash as test NAME, with a timeout (default 90 s).
# The end-to-end harness's watchdog (VARNOLT_E2E_BUDGET) fails a stuck test 10 s before ctest
# would kill it, so that its cleanup still runs.
function(varnolt_add_script_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LABEL;TIMEOUT" "ENVIRONMENT;ARGS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 90)
  endif()
  math(EXPR budget "${arg_TIMEOUT} - 10")
  add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${arg_ARGS})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${arg_TIMEOUT}
    LABELS ${arg_LABEL}
    ENVIRONMENT "${arg_ENVIRONMENT};VARNOLT_E2E_BUDGET=${budget}")
endfunction()
