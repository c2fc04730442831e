# Environment archives and JSON Canvas files from outside, seeded by
# zm_share_fuzz_seeds with files written by the program's own exports.
#
# Linked with --as-needed: QuaZip carries its own copy of minizip, and the
# system minizip that assimp (3D viewer) names would otherwise be loaded
# ahead of QuaZip and take its calls, leaving every archive empty. The
# program's own build links this way by default.
zm_add_fuzz_seeds(zm_share_fuzz_seeds TARGET zm_share_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds
  SOURCES fuzz_share_seeds.cpp LIBS zm_exchange_share QuaZip::QuaZip Qt6::Gui)
target_link_options(zm_share_fuzz_seeds PRIVATE -Wl,--as-needed)
foreach(zm_share_fuzzer archive_plan canvas_import)
  zm_add_fuzzer(fuzz_${zm_share_fuzzer} SOURCES fuzz_${zm_share_fuzzer}.cpp LIBS zm_exchange_share
    CORPUS ${CMAKE_BINARY_DIR}/seeds/${zm_share_fuzzer})
  target_link_options(fuzz_${zm_share_fuzzer} PRIVATE -Wl,--as-needed)
  add_dependencies(fuzz_${zm_share_fuzzer} zm_share_fuzz_seed_corpus)
endforeach()
