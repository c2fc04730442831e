zm_add_fuzzer(fuzz_web_video SOURCES fuzz_web_video.cpp LIBS zm_viewers_base
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/web_video)
