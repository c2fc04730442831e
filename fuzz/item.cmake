zm_add_fuzzer(fuzz_item_reader SOURCES fuzz_item_reader.cpp LIBS zm_library
  CORPUS ${CMAKE_BINARY_DIR}/seeds/item)
add_dependencies(fuzz_item_reader zm_fuzz_seed_corpus)
