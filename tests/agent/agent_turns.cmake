# Typed requests become turns: the gates, guide answers, the model request
# with its checks and filters, the cloud second opinion and enrichment, with
# a scripted client and the real OpenAI-compatible client against a
# recording server, over real item files that must stay unchanged. The
# replay plays a recorded folder named by ZM_AGENT_REPLAY (skipped without).
zm_add_test(tst_agent_turns SOURCES tst_agent_turns.cpp tst_agent_turns_replay.cpp tst_agent_turns_server.cpp
    tst_agent_plan_fixture.h tst_agent_scripted_llm.h tst_llm_server.h LIBS zm_agent Qt6::Network)
