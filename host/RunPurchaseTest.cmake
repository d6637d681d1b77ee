# The purchasing menu end to end: the stand-in game plays host/scripts/purchase.txt
# on a product built for a loopback order server of this test's own (its
# certificate signed by the shared loopback CA, which the client trusts).
# -DHOST -DLIBRARY (the library file) -DPNGDIFF -DWORK -DSCRIPT -DSIZE=WxH
# -DPYTHON -DSOURCE (the source tree) -DCA_DIR -DSIGN_KEY [-DGOLDEN_DIR] [-DEMULATOR]
# [-DWINDOW=1 -DDRIVER]: in the game's real window on a private X server,
# each page also as the window showed it.
# QL_UPDATE_GOLDENS=1 in the environment rewrites the goldens (native build only).
include(${CMAKE_CURRENT_LIST_DIR}/HostTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/registry ${WORK}/ProgramFiles ${WORK}/tmp)
set(ENV{QL_REGISTRY_DIR} ${WORK}/registry)
set(ENV{QL_PROGRAM_FILES} ${WORK}/ProgramFiles)
set(ENV{TMPDIR} ${WORK}/tmp)
set(ENV{QL_TRUST_FILE} ${CA_DIR}/ca.pem)
set(ENV{QL_LAUNCH_RECORD} launches.txt)
foreach(proxy http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY)
  unset(ENV{${proxy}})
endforeach()
set(problems "")
set(server_script ${SOURCE}/tests/netloop/loopback_server.py)
set(registry_key "HKLM\\SOFTWARE\\QuillmossLudora")

execute_process(COMMAND ${PYTHON} ${server_script} start --dir ${WORK}/server --lifetime 300 --ca-from ${CA_DIR}
                RESULT_VARIABLE started)
if(NOT started STREQUAL "0")
  message(FATAL_ERROR "the order server did not start")
endif()
file(READ ${WORK}/server/ports.txt ports)
string(REGEX MATCH "^[0-9]+ ([0-9]+)" ports "${ports}")
set(https_port ${CMAKE_MATCH_1})
set(product_args --data ${SOURCE}/data --library ${LIBRARY} --out ${WORK}/product --server localhost:${https_port})
if(EXISTS ${SIGN_KEY})
  list(APPEND product_args --sign-key ${SIGN_KEY})
endif()
execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/make-product.py ${product_args} RESULT_VARIABLE made)
if(EMULATOR)
  # A value left by an earlier run must not pass for this one.
  execute_process(COMMAND ${EMULATOR} reg delete ${registry_key} /v AlwaysConnected /f OUTPUT_QUIET ERROR_QUIET)
endif()

get_filename_component(library_name ${LIBRARY} NAME)
# Headless frames wait for the wall clock (the order waits on the server); a
# window paces its frames itself (and ends by 11000 ms, or by the limit).
set(window_launcher "")
set(window_args --headless --paced)
if(WINDOW)
  window_run(${WORK}/snapshots)
  list(APPEND window_args --max-ms 14000)
endif()
clear_full_redraw_check(${WORK}/product)
execute_process(COMMAND ${window_launcher} ${EMULATOR} ${HOST} --library ./${library_name} --app-id 1001
                        --app-name "Sample Game" --channel 1 --price 19.95 --debug 0 --menu-type 0 --size ${SIZE}
                        --mode 4 ${window_args}
                        --no-shared-update --check-rects --script ${SCRIPT} --snapshot-dir ${WORK}/snapshots
                        --query Price --query LevelCount --query TrialMinutes --query NoSuchValue
                WORKING_DIRECTORY ${WORK}/product
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
execute_process(COMMAND ${PYTHON} ${server_script} stop --dir ${WORK}/server)
message("${output}")
if(errors)
  message("standard error:\n${errors}")
endif()
if(NOT made STREQUAL "0")
  message(FATAL_ERROR "make-product.py failed")
endif()

expect_line("enter menu session: 0")
expect_line("session ended: the session is complete")
expect_line("session complete: 1")
expect_full_redraw_check(${WORK}/product required)
# "Price" of the game's package wins over the channel's and the library's;
# "42abc" reads as 42, a text without digits as 0, a missing name as the default.
expect_line("query Price: string \"12.50\", int 12, float 12.50")
expect_line("query LevelCount: string \"42abc\", int 42, float 42.00")
expect_line("query TrialMinutes: string \"none\", int 0, float 0.00")
expect_line("query NoSuchValue: string \"-\", int -1, float -1.00")
# Every frame copies exactly what it reports, but the frame whose press ends
# the session: the library draws it yet reports no rectangles once the session
# is over, so the game's image keeps the page as it was (the game leaves the
# menu anyway). Any other differing frame fails.
string(REGEX MATCH "frames drawn: ([0-9]+)" drawn "${output}")
math(EXPR last_frame "${CMAKE_MATCH_1} - 1")
string(REGEX MATCH "rect check: [0-9]+ frames, ([01]) differing, 0 rectangles outside the buffer\n" checked "${output}")
set(differing "${CMAKE_MATCH_1}")
if(NOT checked OR (differing STREQUAL "1" AND NOT output MATCHES "rect check: frame ${last_frame}: "))
  string(APPEND problems "the rectangle check failed\n")
endif()
if(NOT status STREQUAL "0" AND NOT (status STREQUAL "4" AND differing STREQUAL "1"))
  string(APPEND problems "host exit status ${status}\n")
endif()

# The order: posted twice with the same body (the first reply asks for a
# repost), "&", "'" and the byte 0xE9 escaped, nothing else asked of the server.
file(READ ${WORK}/server/requests.log log)
string(REGEX MATCHALL "REQUEST [^\n]*" requests "${log}")
string(REGEX MATCHALL "\nB [^\n]*" bodies "${log}")
string(HEX "item=1001&name=Ann+O%27Neill%26Bo%E9&qty=1&address=12+Pond+Lane&news=yes&country=AU" body)
set(expected_requests "REQUEST POST /order?app=1001;REQUEST POST /order?app=1001")
if(NOT requests STREQUAL expected_requests)
  string(APPEND problems "server requests: '${requests}'\n")
endif()
if(NOT bodies STREQUAL "\nB ${body};\nB ${body}")
  string(APPEND problems "server bodies: '${bodies}'\n")
endif()

# The mail-order form: one launch, of a new ".txt" in the temporary folder
# named after the game, holding the form with its tags filled.
set(launched "")
if(EXISTS ${WORK}/product/launches.txt)
  file(READ ${WORK}/product/launches.txt launched)
endif()
if(launched MATCHES "^open ([^\r\n]*[/\\]Sam[^/\\]*\\.txt)\r?\n$")
  set(mail_file ${CMAKE_MATCH_1})
  if(EMULATOR)
    execute_process(COMMAND ${EMULATOR} winepath -u ${mail_file} OUTPUT_VARIABLE mail_file OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  file(READ "${SOURCE}/data/Ludora/Resources/Forms/Purchasing Form/Assets/MailOrderForm.txt" expected_mail)
  foreach(pair "ApplicationName=Sample Game" "ApplicationID=1001" "ApplicationPrice=$19.95" "LudoraVersionNumber=3"
               "PhoneSalesNumber=+1 555 0100 (sample)" "PurchaseSupportEmail=orders@example.com")
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} tag)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 value)
    string(REPLACE "<%${tag}%>" "${value}" expected_mail "${expected_mail}")
  endforeach()
  if(NOT EXISTS "${mail_file}")
    string(APPEND problems "the mail-order file ${mail_file} is not there\n")
  else()
    file(READ "${mail_file}" mail)
    if(NOT mail STREQUAL expected_mail)
      string(APPEND problems "the mail-order file holds:\n${mail}\n")
    endif()
  endif()
else()
  string(APPEND problems "launches recorded: '${launched}'\n")
endif()

# The always-connected box, ticked on the main page.
if(EMULATOR)
  execute_process(COMMAND ${EMULATOR} reg query ${registry_key} /v AlwaysConnected OUTPUT_VARIABLE registry ERROR_QUIET)
  if(NOT registry MATCHES "AlwaysConnected[ \t]+REG_DWORD[ \t]+0x1")
    string(APPEND problems "AlwaysConnected in the registry: '${registry}'\n")
  endif()
else()
  file(GLOB stores ${WORK}/registry/*)
  set(registry "")
  foreach(store ${stores})
    file(READ ${store} text)
    string(APPEND registry "${text}")
  endforeach()
  if(NOT registry MATCHES "\\[SOFTWARE\\\\QuillmossLudora\\]\n(\"[^\n]*\n)*\"AlwaysConnected\"=dword:00000001\n")
    string(APPEND problems "AlwaysConnected in the registry store: '${registry}'\n")
  endif()
endif()

# The pages: every snapshot written; exactly the goldens where given.
foreach(name main order repost thanks)
  set(png ${WORK}/snapshots/${name}.png)
  if(NOT EXISTS ${png})
    string(APPEND problems "snapshot ${name} not written\n")
  elseif(GOLDEN_DIR)
    set(golden ${GOLDEN_DIR}/${name}.png)
    if("$ENV{QL_UPDATE_GOLDENS}" STREQUAL "1" AND NOT EMULATOR)
      file(COPY_FILE ${png} ${golden})
      message("golden rewritten: ${golden}")
    else()
      expect_same_picture(${png} ${golden} "${name}.png against its golden")
    endif()
  endif()
endforeach()
if(WINDOW)
  expect_screenshots(${WORK}/snapshots main order repost thanks)
endif()

finish_host_test()
