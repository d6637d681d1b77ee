# Shared flags, dependencies and the helper that turns a folder into an object library.
set(QL_ALL_OBJECTS "" CACHE INTERNAL "")
set(QL_OBJECT_LIBS "" CACHE INTERNAL "")

add_library(ql_flags INTERFACE)
target_include_directories(ql_flags INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_options(ql_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(WIN32)
  # Float results equal the native build's; printf follows C99 ("%g" exponents).
  target_compile_options(ql_flags INTERFACE -msse2 -mfpmath=sse)
  target_compile_definitions(ql_flags INTERFACE __USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN NOMINMAX
    _WIN32_WINNT=0x0501)
  set(QL_WIN32_DEPS "${CMAKE_SOURCE_DIR}/build/deps-win32" CACHE PATH "Cross-built Windows dependencies")
  set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static -static-libgcc -static-libstdc++")
  set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -static -static-libgcc -static-libstdc++")
endif()

if(QL_SANITIZE)
  target_compile_options(ql_flags INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(ql_flags INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

# Third-party libraries the library calls: zlib, FreeType, libjpeg (and libcurl on Linux).
add_library(ql_deps INTERFACE)
if(WIN32)
  target_include_directories(ql_deps INTERFACE ${QL_WIN32_DEPS}/include ${QL_WIN32_DEPS}/include/freetype2)
  # FreeType's gzip reader carries its own copy of part of zlib, with global
  # names that clash with the MinGW zlib the library links. A copy of the
  # archive with those names made local keeps each zlib to itself.
  set(ql_freetype_in ${QL_WIN32_DEPS}/lib/libfreetype.a)
  set(ql_freetype ${CMAKE_BINARY_DIR}/deps/libfreetype-localzlib.a)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ql_freetype_in})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/deps)
  execute_process(COMMAND ${CMAKE_NM} --defined-only -g -A ${ql_freetype_in}
    OUTPUT_VARIABLE ql_ft_symbols RESULT_VARIABLE ql_nm_result)
  if(NOT ql_nm_result EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${ql_freetype_in}")
  endif()
  string(REGEX MATCHALL "ftgzip[^:\n]*:[0-9a-fA-F]+ [A-Z] [^\n]+" ql_ft_gzip "${ql_ft_symbols}")
  set(ql_localize "")
  foreach(line ${ql_ft_gzip})
    string(REGEX REPLACE ".* " "" name "${line}")
    if(NOT name MATCHES "^_?FT_")
      string(APPEND ql_localize "${name}\n")
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/deps/freetype-zlib-symbols.txt "${ql_localize}")
  execute_process(COMMAND ${CMAKE_OBJCOPY} --localize-symbols=${CMAKE_BINARY_DIR}/deps/freetype-zlib-symbols.txt
    ${ql_freetype_in} ${ql_freetype} RESULT_VARIABLE ql_objcopy_result)
  if(NOT ql_objcopy_result EQUAL 0)
    message(FATAL_ERROR "cannot make ${ql_freetype}")
  endif()
  target_link_libraries(ql_deps INTERFACE ${ql_freetype} ${QL_WIN32_DEPS}/lib/libjpeg.a
    z shlwapi shell32 advapi32 user32 kernel32)
else()
  find_package(ZLIB REQUIRED)
  find_package(Freetype REQUIRED)
  find_package(JPEG REQUIRED)
  target_link_libraries(ql_deps INTERFACE ZLIB::ZLIB Freetype::Freetype JPEG::JPEG ${CMAKE_DL_LIBS})
  find_package(Threads REQUIRED)
  target_link_libraries(ql_deps INTERFACE Threads::Threads)
  # The internet client's back end on Linux.
  find_package(CURL REQUIRED)
  target_link_libraries(ql_deps INTERFACE CURL::libcurl)
endif()
target_link_libraries(ql_deps INTERFACE ql_flags)

# ql_object_library(name sources...): an OBJECT library that joins the library.
function(ql_object_library name)
  if(NOT ARGN)
    return()
  endif()
  add_library(ql_${name} OBJECT ${ARGN})
  target_link_libraries(ql_${name} PUBLIC ql_deps)
  set(QL_ALL_OBJECTS ${QL_ALL_OBJECTS} $<TARGET_OBJECTS:ql_${name}> CACHE INTERNAL "")
  set(QL_OBJECT_LIBS ${QL_OBJECT_LIBS} ql_${name} CACHE INTERNAL "")
endfunction()

# ql_folder_objects(name): every .cpp of the current folder.
function(ql_folder_objects name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  ql_object_library(${name} ${sources})
endfunction()
