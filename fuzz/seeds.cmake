# The seed corpora of the item, path-variable and DataTag drop fuzzers,
# written at build time by the program's own writers (zm_fuzz_seeds) into
# <build>/seeds/<target>.
zm_add_fuzz_seeds(zm_fuzz_seeds TARGET zm_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds
  SOURCES fuzz_seeds.cpp LIBS zm_datatag zm_library)
