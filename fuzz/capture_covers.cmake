# The document cover readers and the .url shortcut reader over outside bytes.
# The readers' own sources are compiled in, so the fuzzers need neither the
# web engine nor the widgets the rest of the capture library links.
set(zm_capture_dir ${PROJECT_SOURCE_DIR}/metadata/capture)
zm_add_fuzzer(fuzz_epub_cover
  SOURCES fuzz_epub_cover.cpp ${zm_capture_dir}/ZDocumentCoverEpub.cpp
  LIBS zm_library QuaZip::QuaZip Qt6::Xml Qt6::Gui
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/epub_cover)
zm_add_fuzzer(fuzz_mobi_cover
  SOURCES fuzz_mobi_cover.cpp ${zm_capture_dir}/ZDocumentCoverMobi.cpp
  LIBS zm_library Qt6::Gui
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/mobi_cover)
zm_add_fuzzer(fuzz_url_shortcut
  SOURCES fuzz_url_shortcut.cpp ${zm_capture_dir}/ZFolderScanner.cpp
  LIBS zm_index
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/url_shortcut)
foreach(zm_cover_fuzzer fuzz_epub_cover fuzz_mobi_cover fuzz_url_shortcut)
  target_include_directories(${zm_cover_fuzzer} PRIVATE ${zm_capture_dir})
endforeach()
