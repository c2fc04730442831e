# Run journals left in the data root are outside bytes at the next start:
# the crash recovery must read any file without a crash and add at most one
# entry. Seeds are written by the journal's own writer (zm_agent_journal_fuzz_seeds).
add_executable(zm_agent_journal_fuzz_seeds fuzz_agent_journal_seeds.cpp)
target_link_libraries(zm_agent_journal_fuzz_seeds PRIVATE zm_agent)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/seeds/.agent-journal-written
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:zm_agent_journal_fuzz_seeds> ${CMAKE_BINARY_DIR}/seeds/agent_journal
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/seeds/.agent-journal-written
  DEPENDS zm_agent_journal_fuzz_seeds
  VERBATIM)
add_custom_target(zm_agent_journal_fuzz_seed_corpus DEPENDS ${CMAKE_BINARY_DIR}/seeds/.agent-journal-written)
zm_add_fuzzer(fuzz_agent_journal SOURCES fuzz_agent_journal.cpp ZAgentJournalFuzzLibrary.h LIBS zm_agent
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_journal)
add_dependencies(fuzz_agent_journal zm_agent_journal_fuzz_seed_corpus)
