# Metadata enrichment turns in every request form against a recording server
# through the real OpenAI-compatible client, over a small library of its own.
zm_add_test(tst_agent_enrichment SOURCES tst_agent_enrichment.cpp tst_llm_server.h LIBS zm_agent Qt6::Network)
