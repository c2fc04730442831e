# The media frame grabber's FFmpeg reader over a whole file held in memory.
zm_add_fuzzer(fuzz_media_frames
  SOURCES fuzz_media_frames.cpp ${PROJECT_SOURCE_DIR}/metadata/capture/ZMediaDecoder.cpp
  LIBS zm_library PkgConfig::FFMPEG Qt6::Gui
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/media_frames)
target_include_directories(fuzz_media_frames PRIVATE ${PROJECT_SOURCE_DIR}/metadata/capture)
