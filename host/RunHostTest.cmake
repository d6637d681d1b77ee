# End-to-end run of the stand-in game on a fresh copy of the product folder.
# -DHOST -DPRODUCT -DLIBRARY_NAME -DWORK -DCASE=startup|not-writable [-DEMULATOR]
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

execute_process(COMMAND ${EMULATOR} ${HOST} --library ./${LIBRARY_NAME} --app-id 1001 --app-name "Sample Game"
                        --channel 1 --price 19.95 --debug 0
                WORKING_DIRECTORY ${WORK}/product
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(errors)
  message("standard error:\n${errors}")
endif()

set(problems "")
macro(expect_line line)
  string(FIND "${output}" "${line}\n" at)
  if(at EQUAL -1)
    string(APPEND problems "missing line: ${line}\n")
  endif()
endmacro()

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
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE ${WORK})
