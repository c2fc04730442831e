zm_add_fuzzer(fuzz_dtag_drop SOURCES fuzz_dtag_drop.cpp LIBS zm_datatag
  CORPUS ${CMAKE_BINARY_DIR}/seeds/dtag_drop)
add_dependencies(fuzz_dtag_drop zm_fuzz_seed_corpus)
