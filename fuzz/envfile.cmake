zm_add_fuzzer(fuzz_env_reader SOURCES fuzz_env_reader.cpp LIBS zm_envformat
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/env)
