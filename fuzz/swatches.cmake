zm_add_fuzzer(fuzz_swatch_reader SOURCES fuzz_swatch_reader.cpp LIBS zm_editors
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/swatches)
