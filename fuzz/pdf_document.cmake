# Qt's PDF engine once took over a minute on one input at a load of about
# 50 on 15 cores, where no input of thousands fuzzed on a machine that busy
# took two seconds and the same run on a quiet one took under one: a stall
# of the machine, not of the input. Three minutes lets that pass; a real
# hang still fails, and the target holds our own reading of each input to
# a budget of 20 seconds of its own (see fuzz_pdf_document.cpp).
zm_add_fuzzer(fuzz_pdf_document SOURCES fuzz_pdf_document.cpp LIBS zm_viewers_pdf
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pdf TIMEOUT 180)
