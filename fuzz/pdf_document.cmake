zm_add_fuzzer(fuzz_pdf_document SOURCES fuzz_pdf_document.cpp LIBS zm_viewers_pdf
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pdf)
