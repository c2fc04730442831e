zm_add_fuzzer(fuzz_container_tracks SOURCES fuzz_container_tracks.cpp LIBS zm_viewers_media
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/container_tracks)
