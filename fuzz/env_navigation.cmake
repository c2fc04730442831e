# What the environment reader gives, played through a board's navigation
# manager: stepping, playback on a manual clock, menus, the broken-entries
# check and the editors' operations.
zm_add_fuzzer(fuzz_env_navigation SOURCES fuzz_env_navigation.cpp LIBS zm_navigation
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/env)
