zm_add_fuzzer(fuzz_subtitle_file SOURCES fuzz_subtitle_file.cpp LIBS zm_viewers_media
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/subtitle_file)
