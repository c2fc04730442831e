# The MCP host's line splitter, wire checks, argument checks, read tools and
# plan and run tools, compiled in with fake windows and a fake agent panel
# (the writing tools stay out of reach).
set(zm_mcp_host_dir ${PROJECT_SOURCE_DIR}/mcp/host)
zm_add_fuzzer(fuzz_mcp_host
  SOURCES fuzz_mcp_host.cpp
          ${zm_mcp_host_dir}/ZMcpHost.h ${zm_mcp_host_dir}/ZMcpHostWindows.h
          ${zm_mcp_host_dir}/ZMcpConnections.h ${zm_mcp_host_dir}/ZMcpConnections.cpp
          ${zm_mcp_host_dir}/ZMcpTurnQueue.h
          ${zm_mcp_host_dir}/ZMcpHost.cpp ${zm_mcp_host_dir}/ZMcpHostDispatch.cpp
          ${zm_mcp_host_dir}/ZMcpToolNames.cpp ${zm_mcp_host_dir}/ZMcpReadTools.cpp
          ${zm_mcp_host_dir}/ZMcpPlanTools.cpp
  LIBS zm_agent zm_metadata zm_search zm_exchange zm_mcp zm_base Qt6::Gui Qt6::Network Qt6::Concurrent
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/mcp_host)
target_include_directories(fuzz_mcp_host PRIVATE ${zm_mcp_host_dir})
set_target_properties(fuzz_mcp_host PROPERTIES AUTOMOC ON)
