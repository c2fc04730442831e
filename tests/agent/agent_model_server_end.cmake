# The built program started with its local model on the stand-in server,
# then ended by SIGTERM or SIGKILL: the server ends with it.
zm_add_test(tst_agent_model_server_end SOURCES tst_agent_model_server_end.cpp LIBS Qt6::Core TIMEOUT 300)
add_dependencies(tst_agent_model_server_end zelmor stand_in_llama_server)
target_compile_definitions(tst_agent_model_server_end PRIVATE ZM_PROGRAM_PATH="$<TARGET_FILE:zelmor>"
  ZM_STAND_IN_LLAMA_SERVER="$<TARGET_FILE:stand_in_llama_server>")
