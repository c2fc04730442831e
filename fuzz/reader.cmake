# The reader's EPUB archive and XML readers and the Markdown renderer, seeded
# by zm_reader_fuzz_seeds from the reader tests' own fixtures.
zm_add_fuzz_seeds(zm_reader_fuzz_seeds TARGET zm_reader_fuzz_seed_corpus OUT ${CMAKE_BINARY_DIR}/seeds
  SOURCES fuzz_reader_seeds.cpp LIBS QuaZip::QuaZip Qt6::Core)
foreach(zm_reader_fuzzer epub_archive epub_xml markdown)
  zm_add_fuzzer(fuzz_${zm_reader_fuzzer} SOURCES fuzz_${zm_reader_fuzzer}.cpp LIBS zm_viewers_reader
    CORPUS ${CMAKE_BINARY_DIR}/seeds/${zm_reader_fuzzer})
  add_dependencies(fuzz_${zm_reader_fuzzer} zm_reader_fuzz_seed_corpus)
endforeach()
