# Fails unless every pattern of a GoogleTest filter selects at least one test of its program,
# so that a renamed or removed suite cannot silently drop out of a run that names it.
#
#   cmake -DPROGRAM=path "-DEMULATOR=cmd|arg..." "-DFILTER=Suite.*:Other*"
#         -P check_test_filter.cmake
#
# EMULATOR (empty natively) runs PROGRAM, its words separated by "|". Only the patterns before
# a "-" (gtest's exclusions) are checked.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
endif()

# The listing gives "Suite." lines, each followed by its cases indented by two spaces.
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*\\.)( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)" AND suite)
    list(APPEND names "${suite}${CMAKE_MATCH_1}")
  endif()
endforeach()

string(REGEX REPLACE "-.*" "" positive "${FILTER}")
string(REPLACE ":" ";" patterns "${positive}")
set(unmatched)
foreach(pattern IN LISTS patterns)
  # gtest's wildcards as a regular expression: * any text, ? one character, the rest literal.
  string(REGEX REPLACE "([][.+^$()|\\\\])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  set(found FALSE)
  foreach(name IN LISTS names)
    if(name MATCHES "^${regex}$")
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    list(APPEND unmatched "${pattern}")
  endif()
endforeach()

list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test")
endif()
if(unmatched)
  list(JOIN unmatched ", " text)
  message(FATAL_ERROR "no test matches ${text}, in the filter \"${FILTER}\" of ${PROGRAM}")
endif()
message(STATUS "every pattern of \"${FILTER}\" selects tests among ${count}")
