zm_add_fuzzer(fuzz_update_feed SOURCES fuzz_update_feed.cpp ${CMAKE_SOURCE_DIR}/app/ZUpdateChecker.cpp
  ${CMAKE_SOURCE_DIR}/app/ZUpdateChecker.h LIBS zm_base Qt6::Gui Qt6::Network
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/update_feed)
target_include_directories(fuzz_update_feed PRIVATE ${CMAKE_SOURCE_DIR}/app)
