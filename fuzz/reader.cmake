# The reader's EPUB archive and XML readers and the Markdown renderer, seeded
# by zm_reader_fuzz_seeds from the reader tests' own fixtures.
add_executable(zm_reader_fuzz_seeds fuzz_reader_seeds.cpp)
target_link_libraries(zm_reader_fuzz_seeds PRIVATE QuaZip::QuaZip Qt6::Core)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/seeds/.reader-written
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zm_reader_fuzz_seeds> ${CMAKE_BINARY_DIR}/seeds
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/seeds/.reader-written
  DEPENDS zm_reader_fuzz_seeds
  COMMENT "Writing the reader fuzz seed corpora")
add_custom_target(zm_reader_fuzz_seed_corpus DEPENDS ${CMAKE_BINARY_DIR}/seeds/.reader-written)
foreach(zm_reader_fuzzer epub_archive epub_xml markdown)
  zm_add_fuzzer(fuzz_${zm_reader_fuzzer} SOURCES fuzz_${zm_reader_fuzzer}.cpp LIBS zm_viewers_reader
    CORPUS ${CMAKE_BINARY_DIR}/seeds/${zm_reader_fuzzer})
  add_dependencies(fuzz_${zm_reader_fuzzer} zm_reader_fuzz_seed_corpus)
endforeach()
