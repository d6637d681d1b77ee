# End-to-end run of the stand-in game on a fresh copy of the product folder.
# -DHOST -DPRODUCT -DLIBRARY_NAME -DWORK -DCASE=startup|not-writable|script|bad-script|catalogue|window-input
# -DSCRIPT (the sample input script) -DPNGDIFF [-DEMULATOR]
# [-DWINDOW=1 -DPYTHON -DDRIVER]: the catalogue in the game's real window, or
# (window-input) the script's input performed through the X server.
include(${CMAKE_CURRENT_LIST_DIR}/HostTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/registry ${WORK}/ProgramFiles)
file(COPY ${PRODUCT}/ DESTINATION ${WORK}/product PATTERN product.stamp EXCLUDE)
# Linux: a private registry and shared program-files folder (Windows ignores them).
set(ENV{QL_REGISTRY_DIR} ${WORK}/registry)
set(ENV{QL_PROGRAM_FILES} ${WORK}/ProgramFiles)

set(write_test ${WORK}/product/TestDestinationReadibility.txt)
if(CASE STREQUAL "not-writable")
  # A folder where the write test wants its file: the test file cannot be made
  # (permission bits alone would not stop a test run as root).
  file(MAKE_DIRECTORY ${write_test})
endif()

set(problems "")
# run_host(options): headless, or in a window when window_run() set a launcher.
set(window_launcher "")
set(window_args --headless)
macro(run_host)
  clear_full_redraw_check(${WORK}/product)
  execute_process(COMMAND ${window_launcher} ${EMULATOR} ${HOST} --library ./${LIBRARY_NAME} --app-id 1001
                          --app-name "Sample Game" --channel 1 --price 19.95 --debug 0 ${window_args} ${ARGN}
                  WORKING_DIRECTORY ${WORK}/product
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("${output}")
  if(errors)
    message("standard error:\n${errors}")
  endif()
  # Sessions that drew frames compared every one with a whole draw.
  expect_full_redraw_check(${WORK}/product optional)
endmacro()

if(CASE STREQUAL "script")
  # Every buffer mode, with odd pitches where the mode allows them and a
  # bottom-up buffer once; the presented image is checked against the buffer.
  set(modes "0 3" "1 2" "2 0" "3 1" "4 4 --bottom-up")
  foreach(mode_and_pad IN LISTS modes)
    separate_arguments(args UNIX_COMMAND "${mode_and_pad}")
    list(POP_FRONT args mode pad)
    set(snapshots ${WORK}/snapshots-${mode})
    run_host(--mode ${mode} --pitch-pad ${pad} ${args} --script ${SCRIPT} --snapshot-dir ${snapshots}
             --last-snapshot last --check-rects)
    expect_line("initialize: 0")
    expect_line("enter menu session: 0")
    expect_line("session complete: 1")
    expect_line("shut down")
    expect_full_redraw_check(${WORK}/product required)
    string(REGEX MATCH "rect check: [0-9]+ frames, 0 differing, 0 rectangles outside the buffer\n" checked "${output}")
    if(NOT checked)
      string(APPEND problems "mode ${mode}: the rectangle check failed\n")
    endif()
    if(NOT status STREQUAL "0")
      string(APPEND problems "mode ${mode}: host exit status ${status}\n")
    endif()
    foreach(name first pointer later end last)
      string(FIND "${output}" "snapshot: ${snapshots}/${name}.png (" at)
      if(at EQUAL -1 OR NOT EXISTS ${snapshots}/${name}.png)
        string(APPEND problems "mode ${mode}: snapshot ${name} not written\n")
        continue()
      endif()
      # A PNG that libpng reads back.
      execute_process(COMMAND ${EMULATOR} ${PNGDIFF} ${snapshots}/${name}.png ${snapshots}/${name}.png
                      RESULT_VARIABLE read_status OUTPUT_QUIET ERROR_VARIABLE read_errors)
      if(NOT read_status STREQUAL "0")
        string(APPEND problems "mode ${mode}: ${name}.png cannot be read: ${read_errors}\n")
      endif()
    endforeach()
  endforeach()
  finish_host_test()
  return()
endif()

# The forms end to end: each snapshot is written and the pages it shows differ.
macro(expect_snapshots dir)
  foreach(name ${ARGN})
    if(NOT EXISTS ${dir}/${name}.png)
      string(APPEND problems "snapshot ${name} not written\n")
    endif()
  endforeach()
endmacro()
macro(expect_different a b what)
  execute_process(COMMAND ${EMULATOR} ${PNGDIFF} ${a} ${b} RESULT_VARIABLE same_status OUTPUT_QUIET ERROR_QUIET)
  if(same_status STREQUAL "0")
    string(APPEND problems "${what}: the two snapshots are the same\n")
  endif()
endmacro()
macro(expect_session_passed)
  expect_line("enter menu session: 0")
  expect_line("session complete: 1")
  expect_full_redraw_check(${WORK}/product required)
  string(REGEX MATCH "rect check: [0-9]+ frames, 0 differing, 0 rectangles outside the buffer\n" checked "${output}")
  if(NOT checked)
    string(APPEND problems "the rectangle check failed\n")
  endif()
  if(NOT status STREQUAL "0")
    string(APPEND problems "host exit status ${status}\n")
  endif()
endmacro()

# The catalogue menu end to end (host/scripts/referral.txt at -DSIZE): each
# page's snapshot written and different from the one before, the three links
# recorded exactly, the session ended by "Back to game" with no update
# required. At 1024 x 768 (-DGOLDEN=dir) the snapshots equal the goldens pixel
# for pixel (QL_UPDATE_GOLDENS=1 writes them instead; look at each one), which
# the Windows build's run is held to as well, and flat pictures are probed.
if(CASE STREQUAL "catalogue")
  set(snapshots ${WORK}/snapshots)
  set(ENV{QL_LAUNCH_RECORD} launches.txt)
  set(limit "")
  if(WINDOW)
    # A window has no end but the session's: this one should end by 3770 ms.
    window_run(${snapshots})
    set(limit --max-ms 6000)
  endif()
  run_host(--menu-type 1 --mode 4 --size ${SIZE} --no-shared-update --script ${SCRIPT} --snapshot-dir ${snapshots}
           --check-rects ${limit})
  unset(ENV{QL_LAUNCH_RECORD})
  set(pages front browse filter gameinfo front-again featured)
  expect_snapshots(${snapshots} front-start ${pages})
  if(WINDOW)
    expect_screenshots(${snapshots} front-start ${pages})
  endif()
  set(previous "")
  # (A window run's pages equal the goldens, which differ and are probed by
  # the headless runs.)
  if(WINDOW)
    set(pages_to_compare "")
  else()
    set(pages_to_compare ${pages})
  endif()
  foreach(page IN LISTS pages_to_compare)
    if(previous AND EXISTS ${snapshots}/${page}.png)
      expect_different(${snapshots}/${previous}.png ${snapshots}/${page}.png "${previous} to ${page}")
    endif()
    set(previous ${page})
  endforeach()
  # The page buttons' links have their tags replaced; the row's link the
  # chosen game's number too.
  set(expected_launches
      "open ${URL_ROOT}go?channel=1&to=download&app=3103&featured=1"
      "open ${URL_ROOT}go?channel=1&to=home"
      "open ${URL_ROOT}go?channel=1&to=download&app=3102")
  string(JOIN "\n" expected_launches ${expected_launches})
  set(launched "")
  if(EXISTS ${WORK}/product/launches.txt)
    file(READ ${WORK}/product/launches.txt launched)
  endif()
  string(REPLACE "\r\n" "\n" launched "${launched}")
  if(NOT launched STREQUAL "${expected_launches}\n")
    string(APPEND problems "launches recorded:\n${launched}\nexpected:\n${expected_launches}\n")
  endif()
  expect_session_passed()
  expect_line("session ended: the session is complete")
  expect_line("system update required after the session: 0")
  # Pages shown at any size: flat parts of the pictures, at the design point
  # scaled and offset as the library fits the layout (both sizes' scales are
  # exact binary fractions, so integer arithmetic agrees): the thumbnail ground
  # below row 0's thumbnail (drawn 208 grey, which the 16-bit surface shows as
  # 214, 210, 214), the third filter's rows 1 and 2 (Tide Pool Rally, then
  # Moss Runner again: an ID listed twice shows twice), the 101 x 75 picture
  # on the information page and the featured game's pictures on the front
  # page and on its own page.
  string(REPLACE "x" ";" size_parts ${SIZE})
  list(GET size_parts 0 width)
  list(GET size_parts 1 height)
  math(EXPR width_3 "${width} * 3")
  math(EXPR height_4 "${height} * 4")
  if(width_3 GREATER_EQUAL height_4)
    math(EXPR fitted "1024 * ${height} / 768")
    math(EXPR offset_x "(${width} - ${fitted}) / 2")
    set(offset_y 0)
    set(numerator ${height})
    set(denominator 768)
  else()
    math(EXPR fitted "768 * ${width} / 1024")
    math(EXPR offset_y "(${height} - ${fitted}) / 2")
    set(offset_x 0)
    set(numerator ${width})
    set(denominator 1024)
  endif()
  set(probes
      "browse 300 210 214 210 214"
      "filter 280 250 255 255 123"
      "filter 272 350 49 125 66"
      "gameinfo 84 165 49 125 66"
      "front 100 200 33 36 74"
      "featured 100 150 33 36 74")
  if(WINDOW)
    set(probes "")
  elseif(PROBES)
    # At the design size also the small ones: the pressed radio of filter 0,
    # row 0's thumbnail (PebbleDrop), the third filter pressed and the first not.
    list(APPEND probes
         "browse 61 145 255 125 0"
         "browse 280 150 66 125 255"
         "filter 61 213 255 125 0"
         "filter 61 145 255 255 255")
  endif()
  foreach(probe IN LISTS probes)
    separate_arguments(p UNIX_COMMAND "${probe}")
    list(POP_FRONT p image x y)
    math(EXPR x "${offset_x} + ${x} * ${numerator} / ${denominator}")
    math(EXPR y "${offset_y} + ${y} * ${numerator} / ${denominator}")
    string(JOIN " " wanted ${x} ${y} ${p})
    execute_process(COMMAND ${EMULATOR} ${PNGPROBE} ${snapshots}/${image}.png ${x} ${y}
                    OUTPUT_VARIABLE got OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE probe_status ERROR_QUIET)
    if(NOT probe_status STREQUAL "0" OR NOT got STREQUAL "${wanted}")
      string(APPEND problems "probe ${image}.png at ${x} ${y}: got '${got}', expected '${wanted}'\n")
    endif()
  endforeach()
  if(GOLDEN)
    if("$ENV{QL_UPDATE_GOLDENS}" STREQUAL "1")
      file(MAKE_DIRECTORY ${GOLDEN})
      foreach(page IN LISTS pages)
        file(COPY_FILE ${snapshots}/${page}.png ${GOLDEN}/${page}.png)
      endforeach()
      message("goldens written to ${GOLDEN}: look at each one")
    else()
      foreach(page IN LISTS pages)
        expect_same_picture(${snapshots}/${page}.png ${GOLDEN}/${page}.png "${page}.png against its golden")
      endforeach()
    endif()
  endif()
  finish_host_test()
  return()
endif()

# Real input (host/scripts/window-input.txt at 1024 x 768): played headless
# first, which gives the pictures; then in the window, where the window driver
# performs every pointer and key event through the X server (the game sends
# none of their messages) and ends with the server's close request. Each page
# equals the headless one and what the window showed; the order page follows
# the main page and the typed text shows; the close ends the session and the
# game with status 0.
if(CASE STREQUAL "window-input")
  set(reference ${WORK}/headless)
  set(snapshots ${WORK}/snapshots)
  run_host(--menu-type 0 --mode 4 --script ${SCRIPT} --snapshot-dir ${reference})
  # The script types a character outside the keyboard's layout.
  window_run(${snapshots} --characters "é")
  run_host(--menu-type 0 --mode 4 --script ${SCRIPT} --snapshot-dir ${snapshots} --real-input --max-ms 6000)
  set(pages main order-page typed)
  expect_snapshots(${snapshots} ${pages})
  expect_screenshots(${snapshots} ${pages})
  foreach(page IN LISTS pages)
    if(EXISTS ${snapshots}/${page}.png)
      expect_same_picture(${snapshots}/${page}.png ${reference}/${page}.png "${page}.png by real input against headless")
    endif()
  endforeach()
  expect_different(${reference}/main.png ${reference}/order-page.png "main to order page")
  expect_different(${reference}/order-page.png ${reference}/typed.png "order page to typed")
  expect_line("window driver: ${snapshots}/requests, real input")
  expect_line("window driver: 17 input events performed")
  expect_line("window driver: close request sent")
  expect_line("session ended: the window was closed")
  expect_line("session complete: 1")
  expect_line("shut down")
  if(NOT status STREQUAL "0")
    string(APPEND problems "host exit status ${status}\n")
  endif()
  finish_host_test()
  return()
endif()

if(CASE STREQUAL "bad-script")
  file(WRITE ${WORK}/bad.txt "0 mousemove 1 2\n10 fly\n20 close\n15 close\n")
  run_host(--script ${WORK}/bad.txt)
  foreach(wanted "bad.txt: line 2: unknown event 'fly'" "bad.txt: line 4: time 15 goes back before 20")
    string(FIND "${errors}" "${wanted}" at)
    if(at EQUAL -1)
      string(APPEND problems "missing error: ${wanted}\n")
    endif()
  endforeach()
  string(FIND "${output}" "initialize:" at)
  if(NOT at EQUAL -1)
    string(APPEND problems "the library was started despite the bad script\n")
  endif()
  if(NOT status STREQUAL "2")
    string(APPEND problems "host exit status ${status}, expected 2\n")
  endif()
  finish_host_test()
  return()
endif()

run_host()

expect_line("version: Quillmoss Ludora DLL Version 1.0 Build 3")
expect_line("version number: 3")
expect_line("shut down")
expect_line("rects to update: 0")
expect_line("update rect 0: 0 0 1 1")
expect_line("value ApplicationPrice: 19.95")
if(CASE STREQUAL "startup")
  expect_line("initialize: 0")
  expect_line("last error: Extended error information is not available for the last error.")
  set(expected_status 0)
  if(EXISTS ${write_test})
    string(APPEND problems "the write-test file was left behind\n")
  endif()
else()
  expect_line("initialize: 6")
  expect_line("last error: A test to see if we could write a file the the 'QuillmossLudora' folder failed. Maybe the application is being run from a CD or some other read only media.")
  set(expected_status 3)
endif()
if(NOT status STREQUAL "${expected_status}")
  string(APPEND problems "host exit status ${status}, expected ${expected_status}\n")
endif()
finish_host_test()
