# Thumbnail replies through the picture review's button loader. Seeds are
# pictures drawn and encoded by zm_agent_thumbnail_fuzz_seeds.
zm_add_fuzz_seeds(zm_agent_thumbnail_fuzz_seeds TARGET zm_agent_thumbnail_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds/agent_thumbnail
  SOURCES fuzz_agent_thumbnail_seeds.cpp LIBS Qt6::Gui)
zm_add_fuzzer(fuzz_agent_thumbnail SOURCES fuzz_agent_thumbnail.cpp LIBS zm_agent_panel
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_thumbnail)
add_dependencies(fuzz_agent_thumbnail zm_agent_thumbnail_fuzz_seed_corpus)
