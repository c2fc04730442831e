# The third-party notices against what the built programs really load.
zm_add_test(tst_third_party_notices SOURCES tst_third_party_notices.cpp LIBS zm_notices Qt6::Core)
target_compile_definitions(tst_third_party_notices PRIVATE
  ZM_PROGRAM_ZELMOR="$<TARGET_FILE:zelmor>" ZM_PROGRAM_ZELMOR_MCP="$<TARGET_FILE:zelmor-mcp>")
add_dependencies(tst_third_party_notices zelmor zelmor-mcp)
