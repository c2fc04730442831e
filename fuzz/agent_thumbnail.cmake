# Thumbnail replies through the picture review's button loader. Seeds are
# pictures drawn and encoded by zm_agent_thumbnail_fuzz_seeds.
add_executable(zm_agent_thumbnail_fuzz_seeds fuzz_agent_thumbnail_seeds.cpp)
target_link_libraries(zm_agent_thumbnail_fuzz_seeds PRIVATE Qt6::Gui)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/seeds/.agent-thumbnail-written
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zm_agent_thumbnail_fuzz_seeds> ${CMAKE_BINARY_DIR}/seeds/agent_thumbnail
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/seeds/.agent-thumbnail-written
  DEPENDS zm_agent_thumbnail_fuzz_seeds
  VERBATIM)
add_custom_target(zm_agent_thumbnail_fuzz_seed_corpus DEPENDS ${CMAKE_BINARY_DIR}/seeds/.agent-thumbnail-written)
zm_add_fuzzer(fuzz_agent_thumbnail SOURCES fuzz_agent_thumbnail.cpp LIBS zm_agent_panel
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_thumbnail)
add_dependencies(fuzz_agent_thumbnail zm_agent_thumbnail_fuzz_seed_corpus)
