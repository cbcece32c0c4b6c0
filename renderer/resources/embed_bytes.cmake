# Writes OUTPUT from TEMPLATE, with @EMBEDDED_BYTES@ replaced by the bytes of INPUT as a C array
# initialiser and @EMBEDDED_SIZE@ by their count. Runs as `cmake -P`, so cross builds use it too.
foreach(variable INPUT TEMPLATE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_bytes.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR EMBEDDED_SIZE "${hexLength} / 2")
if(EMBEDDED_SIZE EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# Sixteen bytes a line keeps the generated source readable in a diff.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," EMBEDDED_BYTES "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " EMBEDDED_BYTES "${EMBEDDED_BYTES}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
