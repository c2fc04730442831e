zm_add_fuzzer(fuzz_file_header SOURCES fuzz_file_header.cpp LIBS zm_library
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/file_header)
