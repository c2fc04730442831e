zm_add_fuzzer(fuzz_path_variables SOURCES fuzz_path_variables.cpp LIBS zm_library
  CORPUS ${CMAKE_BINARY_DIR}/seeds/pathvars)
add_dependencies(fuzz_path_variables zm_fuzz_seed_corpus)
