zm_add_fuzzer(fuzz_mcp_lines SOURCES fuzz_mcp_lines.cpp LIBS zm_mcp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/mcp)
