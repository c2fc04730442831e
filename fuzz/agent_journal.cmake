# Run journals left in the data root are outside bytes at the next start:
# the crash recovery must read any file without a crash and add at most one
# entry. Seeds are written by the journal's own writer (zm_agent_journal_fuzz_seeds).
zm_add_fuzz_seeds(zm_agent_journal_fuzz_seeds TARGET zm_agent_journal_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds/agent_journal
  SOURCES fuzz_agent_journal_seeds.cpp LIBS zm_agent)
zm_add_fuzzer(fuzz_agent_journal SOURCES fuzz_agent_journal.cpp ZAgentJournalFuzzLibrary.h LIBS zm_agent
  CORPUS ${CMAKE_BINARY_DIR}/seeds/agent_journal)
add_dependencies(fuzz_agent_journal zm_agent_journal_fuzz_seed_corpus)
