# The model reader program's binary form as the viewer reads it back: any
# bytes are refused or give a model that writes back to the same bytes.
# Seeds are written by the form's own writer (zm_3d_model_stream_fuzz_seeds).
zm_add_fuzz_seeds(zm_3d_model_stream_fuzz_seeds TARGET zm_3d_model_stream_fuzz_seed_corpus
  OUT ${CMAKE_BINARY_DIR}/seeds/3d_model_stream
  SOURCES fuzz_3d_model_stream_seeds.cpp LIBS zm_viewers_3d_reading)
zm_add_fuzzer(fuzz_3d_model_stream SOURCES fuzz_3d_model_stream.cpp LIBS zm_viewers_3d_reading
  CORPUS ${CMAKE_BINARY_DIR}/seeds/3d_model_stream)
add_dependencies(fuzz_3d_model_stream zm_3d_model_stream_fuzz_seed_corpus)
