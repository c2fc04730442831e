# Seeds written by the payload writer (ZClipboardPayload::write).
zm_add_fuzzer(fuzz_clipboard_payload SOURCES fuzz_clipboard_payload.cpp LIBS zm_envformat
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/clipboard)
