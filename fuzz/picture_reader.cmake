# Seeds: small pictures of Qt's own writers in every format the editor reads,
# each behind the byte that picks its clipboard type; pictures that declare
# far more than they hold (10000 x 10000 and 20000 x 20000 PNG, a 200000 x
# 200000 SVG), SVG naming outside files, plain and compressed, and SVG
# entity expansion.
zm_add_fuzzer(fuzz_picture_reader SOURCES fuzz_picture_reader.cpp LIBS zm_editors
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/picture_reader)
