zm_add_fuzzer(fuzz_3d_loader SOURCES fuzz_3d_loader.cpp LIBS zm_viewers_3d_reading
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/3d_loader)
