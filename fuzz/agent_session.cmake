# Stored agent sessions and undo entries are outside bytes: any JSON read
# back must give a session, and writing it again must be stable. Seeds are
# written by the session's own writer (zm_agent_fuzz_seeds).
zm_add_fuzz_seeds(zm_agent_fuzz_seeds TARGET zm_agent_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds/agent_session
  SOURCES fuzz_agent_seeds.cpp LIBS zm_agent)
zm_add_fuzzer(fuzz_agent_session SOURCES fuzz_agent_session.cpp LIBS zm_agent
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_session)
add_dependencies(fuzz_agent_session zm_agent_fuzz_seed_corpus)
