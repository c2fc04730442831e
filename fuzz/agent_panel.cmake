# Result arrays from outside through the agent dock's HTML and plain
# summaries and its follow-up chips. Seeds are results of real runs written
# by zm_agent_panel_fuzz_seeds.
zm_add_fuzz_seeds(zm_agent_panel_fuzz_seeds TARGET zm_agent_panel_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds/agent_panel_results
  SOURCES fuzz_agent_panel_seeds.cpp LIBS zm_agent)
zm_add_fuzzer(fuzz_agent_panel_results SOURCES fuzz_agent_panel_results.cpp LIBS zm_agent_panel
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_panel_results)
add_dependencies(fuzz_agent_panel_results zm_agent_panel_fuzz_seed_corpus)
