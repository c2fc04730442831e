# The update checker's feed parsers; the desktop layer it opens the installer
# through is compiled in, so the fuzzer needs neither the viewers nor widgets.
zm_add_fuzzer(fuzz_update_feed SOURCES fuzz_update_feed.cpp ${CMAKE_SOURCE_DIR}/app/ZUpdateChecker.cpp
  ${CMAKE_SOURCE_DIR}/app/ZUpdateChecker.h ${CMAKE_SOURCE_DIR}/viewers/base/ZDesktop.cpp
  LIBS zm_base Qt6::Gui Qt6::Network
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/update_feed)
target_include_directories(fuzz_update_feed PRIVATE ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/viewers/base)
