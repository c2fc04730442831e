# Shared build helpers: warnings for our own code, one static library per
# folder, GoogleTest binaries, benchmarks and libFuzzer targets.

function(zm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# zm_add_library(<name> [SOURCES ...] [EXCLUDE file ...] [LIBS ...])
# A static library for one folder: every .cpp and .h directly in the folder
# (not its subfolders) except the EXCLUDE'd ones (a program's main.cpp), plus
# any extra SOURCES (.qrc files, say). The folder is on the include path of
# its users.
function(zm_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXCLUDE" ${ARGN})
  file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM folder_sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${folder_sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  zm_warnings(${name})
endfunction()

# zm_add_test(<name> SOURCES ... [LIBS ...] [DISPLAY] [TIMEOUT s])
# A GoogleTest binary with the shared test main (fresh data root, offscreen
# platform, fixed hash seed). DISPLAY runs it on the X server that the test
# script starts instead of the offscreen platform.
function(zm_add_test name)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zm_testsupport ${ARG_LIBS})
  zm_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  # The time-out only catches a hang: a busy machine runs a binary several
  # times slower than an idle one.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_DISPLAY)
    # One X server and one software renderer serve every display test: run
    # them one at a time so frames, grabs and the clipboard never race.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS display RESOURCE_LOCK xserver)
  endif()
endfunction()

# zm_add_benchmark(<name> SOURCES ... [LIBS ...])
# Includes every *.cmake file of the calling folder, so that several people can
# add test binaries to one folder without editing the same file.
macro(zm_include_parts)
  file(GLOB zm_parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT zm_parts)
  foreach(zm_part IN LISTS zm_parts)
    include(${zm_part})
  endforeach()
endmacro()

function(zm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zm_benchsupport ${ARG_LIBS})
  zm_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ZM_BENCHMARKS ${name})
endfunction()

# zm_add_fuzz_seeds(<program> TARGET <corpus target> OUT <dir> SOURCES ... [LIBS ...])
# A writer of seed files made with the program's own code: built, then run
# once as `<program> <dir>`; fuzzers that read its seeds depend on <corpus target>.
function(zm_add_fuzz_seeds name)
  cmake_parse_arguments(ARG "" "TARGET;OUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set(stamp ${CMAKE_BINARY_DIR}/seeds/.${name}-written)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:${name}> ${ARG_OUT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${name}
    COMMENT "Writing the seeds of ${name}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} DEPENDS ${stamp})
endfunction()

# zm_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir> [TIMEOUT <seconds>])
# A libFuzzer binary; the test script runs each for a bounded time over its
# seed corpus. TIMEOUT is the time one input may take before the run counts
# it as a hang (the script's own when not given). Only built in the clang
# fuzz build (ZM_FUZZ).
function(zm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY ZM_FUZZERS "${name}|${ARG_CORPUS}|${ARG_TIMEOUT}")
endfunction()
