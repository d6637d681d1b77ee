# Shared by the host tests' scripts: the checks gather their problems in
# ${problems}; finish_host_test ends the test with them, or removes ${WORK}.
macro(expect_line line)
  string(FIND "${output}" "${line}\n" at)
  if(at EQUAL -1)
    string(APPEND problems "missing line: ${line}\n")
  endif()
endmacro()

macro(finish_host_test)
  if(problems)
    message(FATAL_ERROR "${problems}")
  endif()
  file(REMOVE_RECURSE ${WORK})
endmacro()
