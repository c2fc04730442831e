# Result arrays from outside through the agent dock's HTML and plain
# summaries and its follow-up chips. Seeds are results of real runs written
# by zm_agent_panel_fuzz_seeds.
add_executable(zm_agent_panel_fuzz_seeds fuzz_agent_panel_seeds.cpp)
target_link_libraries(zm_agent_panel_fuzz_seeds PRIVATE zm_agent)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/seeds/.agent-panel-written
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zm_agent_panel_fuzz_seeds> ${CMAKE_BINARY_DIR}/seeds/agent_panel_results
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/seeds/.agent-panel-written
  DEPENDS zm_agent_panel_fuzz_seeds
  VERBATIM)
add_custom_target(zm_agent_panel_fuzz_seed_corpus DEPENDS ${CMAKE_BINARY_DIR}/seeds/.agent-panel-written)
zm_add_fuzzer(fuzz_agent_panel_results SOURCES fuzz_agent_panel_results.cpp LIBS zm_agent_panel
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_panel_results)
add_dependencies(fuzz_agent_panel_results zm_agent_panel_fuzz_seed_corpus)
