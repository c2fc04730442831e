# The seed corpora of the item, path-variable and DataTag drop fuzzers,
# written at build time by the program's own writers (zm_fuzz_seeds) into
# <build>/seeds/<target>.
add_executable(zm_fuzz_seeds fuzz_seeds.cpp)
target_link_libraries(zm_fuzz_seeds PRIVATE zm_datatag zm_library)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/seeds/.written
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:zm_fuzz_seeds> ${CMAKE_BINARY_DIR}/seeds
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/seeds/.written
  DEPENDS zm_fuzz_seeds
  COMMENT "Writing the fuzz seed corpora")
add_custom_target(zm_fuzz_seed_corpus DEPENDS ${CMAKE_BINARY_DIR}/seeds/.written)
