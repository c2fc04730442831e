zm_add_fuzzer(fuzz_json_patches SOURCES fuzz_json_patches.cpp LIBS zm_exchange
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/json_patches)
zm_add_fuzzer(fuzz_canvas_json SOURCES fuzz_canvas_json.cpp LIBS zm_exchange
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/canvas_json)
