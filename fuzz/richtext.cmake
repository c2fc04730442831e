zm_add_fuzzer(fuzz_rich_text SOURCES fuzz_rich_text.cpp LIBS zm_datatag
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/richtext)
