# The MCP wire, protocol engine, catalogue and set-up texts, in process.
zm_add_test(tst_mcp_wire SOURCES tst_mcp_wire.cpp LIBS zm_mcp)
zm_add_test(tst_mcp_protocol SOURCES tst_mcp_protocol.cpp LIBS zm_mcp)
zm_add_test(tst_mcp_catalog SOURCES tst_mcp_catalog.cpp LIBS zm_mcp)
target_compile_definitions(tst_mcp_catalog PRIVATE ZM_MCP_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")

# The bridge's pieces in process, and the built zelmor-mcp through its
# standard streams, against a fake program on a socket in a scratch folder.
zm_add_test(tst_mcp_bridge SOURCES tst_mcp_bridge.cpp LIBS zm_mcp_bridge Qt6::Network)
target_compile_definitions(tst_mcp_bridge PRIVATE ZM_BRIDGE_PATH="$<TARGET_FILE:zelmor-mcp>")
add_dependencies(tst_mcp_bridge zelmor-mcp)
