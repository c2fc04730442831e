zm_add_fuzzer(fuzz_dtg_reader SOURCES fuzz_dtg_reader.cpp LIBS zm_datatag
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/dtg)
