# Planned commands, or typed requests for the rule parser, as outside bytes:
# bound to a scope, validated at a tier for an origin, with the agent's
# limits checked on what is accepted.
zm_add_fuzzer(fuzz_agent_plan SOURCES fuzz_agent_plan.cpp LIBS zm_agent
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/agent_plan)
