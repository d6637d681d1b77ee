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

# The full-redraw check (the library draws every frame whole as well and
# compares): on for every run of the game, recorded in its working folder.
set(ENV{QL_FULL_REDRAW_CHECK} redraw-check.txt)
macro(clear_full_redraw_check dir)
  file(REMOVE ${dir}/redraw-check.txt)
endmacro()
# Every session the run completed compared its frames and none differed; with
# `required`, at least one session did.
macro(expect_full_redraw_check dir required)
  set(redraw_record "")
  if(EXISTS ${dir}/redraw-check.txt)
    file(READ ${dir}/redraw-check.txt redraw_record)
  endif()
  string(REGEX MATCHALL "full-redraw check: frame [^\n]*" redraw_frames "${redraw_record}")
  string(REGEX MATCHALL "full-redraw check: [0-9]+ frames compared, [0-9]+ differing" redraw_sessions
         "${redraw_record}")
  foreach(line IN LISTS redraw_frames)
    string(APPEND problems "${line}\n")
  endforeach()
  foreach(line IN LISTS redraw_sessions)
    if(NOT line MATCHES "compared, 0 differing$" OR line MATCHES ": 0 frames compared")
      string(APPEND problems "${line}\n")
    endif()
  endforeach()
  if("${required}" STREQUAL "required" AND NOT redraw_sessions)
    string(APPEND problems "the full-redraw check recorded no session\n")
  endif()
endmacro()
