# Environment archives and JSON Canvas files from outside, seeded by
# zm_share_fuzz_seeds with files written by the program's own exports.
#
# Linked with --as-needed: QuaZip carries its own copy of minizip, and the
# system minizip that assimp (3D viewer) names would otherwise be loaded
# ahead of QuaZip and take its calls, leaving every archive empty. The
# program's own build links this way by default.
add_executable(zm_share_fuzz_seeds fuzz_share_seeds.cpp)
target_link_libraries(zm_share_fuzz_seeds PRIVATE zm_exchange_share QuaZip::QuaZip Qt6::Gui)
target_link_options(zm_share_fuzz_seeds PRIVATE -Wl,--as-needed)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/seeds/.share-written
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zm_share_fuzz_seeds> ${CMAKE_BINARY_DIR}/seeds
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/seeds/.share-written
  DEPENDS zm_share_fuzz_seeds
  COMMENT "Writing the archive and canvas fuzz seed corpora")
add_custom_target(zm_share_fuzz_seed_corpus DEPENDS ${CMAKE_BINARY_DIR}/seeds/.share-written)
foreach(zm_share_fuzzer archive_plan canvas_import)
  zm_add_fuzzer(fuzz_${zm_share_fuzzer} SOURCES fuzz_${zm_share_fuzzer}.cpp LIBS zm_exchange_share
    CORPUS ${CMAKE_BINARY_DIR}/seeds/${zm_share_fuzzer})
  target_link_options(fuzz_${zm_share_fuzzer} PRIVATE -Wl,--as-needed)
  add_dependencies(fuzz_${zm_share_fuzzer} zm_share_fuzz_seed_corpus)
endforeach()
