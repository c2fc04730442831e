# The update checker's feed parsers; the desktop layer it opens the installer
# through is compiled in (it tells a failed open in a message box, hence
# widgets), so the fuzzer needs none of the viewers.
zm_add_fuzzer(fuzz_update_feed SOURCES fuzz_update_feed.cpp ${CMAKE_SOURCE_DIR}/app/ZUpdateChecker.cpp
  ${CMAKE_SOURCE_DIR}/app/ZUpdateChecker.h ${CMAKE_SOURCE_DIR}/viewers/base/ZDesktop.cpp
  LIBS zm_base Qt6::Widgets Qt6::Network
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/update_feed)
target_include_directories(fuzz_update_feed PRIVATE ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/viewers/base)
