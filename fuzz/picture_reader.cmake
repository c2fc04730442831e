# Seeds: small pictures of Qt's own writers in every format the editor reads,
# each behind the byte that picks its clipboard type.
zm_add_fuzzer(fuzz_picture_reader SOURCES fuzz_picture_reader.cpp LIBS zm_editors
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/picture_reader)
