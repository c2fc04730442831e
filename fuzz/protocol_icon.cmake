zm_add_fuzzer(fuzz_protocol_icon SOURCES fuzz_protocol_icon.cpp LIBS zm_viewers_base
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/protocol_icon)
