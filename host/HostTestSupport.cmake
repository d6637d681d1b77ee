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

# Window runs (-DWINDOW=1 -DPYTHON -DDRIVER=host/window_driver.py): the game
# opens its real window on a private X server that the window driver starts
# and stops; at each snapshot point the driver takes the window's pixels from
# the server (NAME.window.png beside the game's NAME.png). window_run(DIR
# [driver options]) sets window_launcher (the driver's command before the
# game's) and window_args (the game's options: the frame clock, so the
# snapshots are those of a headless run, and the driver's folder).
macro(window_run dir)
  set(window_launcher ${PYTHON} ${DRIVER} --requests ${dir}/requests --screenshots ${dir} --timeout 200 ${ARGN})
  if(EMULATOR)
    list(APPEND window_launcher --wine)
  else()
    # SDL's system libraries (D-Bus, the X libraries it unloads at exit) leave
    # allocations behind; the headless runs of the same scripts check the
    # library's own.
    set(ENV{LSAN_OPTIONS} detect_leaks=0)
  endif()
  list(APPEND window_launcher --)
  set(window_args --fixed-clock --window-driver ${dir}/requests)
endmacro()

# Two pictures that must be equal: a difference is a problem, and leaves the
# second picture beside the first (NAME.expected.png) with a diff image
# (NAME.diff.png) under the build folder.
macro(expect_same_picture actual expected what)
  string(REGEX REPLACE "\\.png$" "" stem "${actual}")
  execute_process(COMMAND ${EMULATOR} ${PNGDIFF} ${actual} ${expected} ${stem}.diff.png
                  RESULT_VARIABLE same_status OUTPUT_VARIABLE same_output ERROR_VARIABLE same_errors)
  if(NOT same_status STREQUAL "0")
    if(EXISTS ${expected})
      file(COPY_FILE ${expected} ${stem}.expected.png)
    endif()
    string(APPEND problems "${what}: ${same_output}${same_errors}\n")
  endif()
endmacro()

# What the window showed at each snapshot point: exactly the game's own
# snapshot, with the system cursor hidden over the menu (the library draws
# its pointer).
macro(expect_screenshots dir)
  foreach(name ${ARGN})
    expect_line("window driver: screenshot ${name}.window.png, system cursor hidden")
    if(EXISTS ${dir}/${name}.window.png)
      expect_same_picture(${dir}/${name}.window.png ${dir}/${name}.png "the window at ${name}")
    endif()
  endforeach()
  if(output MATCHES "window driver: failed: ")
    string(APPEND problems "the window driver failed\n")
  endif()
endmacro()
