# A main window's local model client replaced, and the window closed, while
# the client's server start is held before its process step.
zm_add_test(tst_agent_bridge_local DISPLAY
  SOURCES tst_agent_bridge_local.cpp
  LIBS zm_app Qt6::Network Qt6::Test)
add_dependencies(tst_agent_bridge_local stand_in_llama_server)
target_compile_definitions(tst_agent_bridge_local PRIVATE
  ZM_STAND_IN_LLAMA_SERVER="$<TARGET_FILE:stand_in_llama_server>")
