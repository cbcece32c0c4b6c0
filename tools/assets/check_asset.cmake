# Reruns GENERATOR (with the options in ARGS, if any) into OUTPUT and fails unless OUTPUT is
# byte-identical to COMMITTED.
get_filename_component(outputDir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${outputDir}")
file(REMOVE "${OUTPUT}")
separate_arguments(options UNIX_COMMAND "${ARGS}")
execute_process(COMMAND "${GENERATOR}" ${options} "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${COMMITTED}"
  RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${OUTPUT} differs from the committed ${COMMITTED}: rerun the generator "
    "and commit its output if the change is intended")
endif()
