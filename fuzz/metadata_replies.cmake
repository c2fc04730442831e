zm_add_fuzzer(fuzz_metadata_replies SOURCES fuzz_metadata_replies.cpp LIBS zm_metadata
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/metadata_replies)
