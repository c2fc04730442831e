# The plan, apply, run_status, cancel_run and undo tools over a real local
# socket, with test panels for the agent panels of open windows.
zm_add_test(tst_mcp_plan_tools SOURCES tst_mcp_plan_tools.cpp LIBS zm_mcp_host Qt6::Network)
