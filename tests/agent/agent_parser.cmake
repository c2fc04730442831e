# The rule parser: typo corrector, whole words, questions, the chain order,
# field values, item settings, search, creative and fallback requests.
zm_add_test(tst_agent_parser SOURCES tst_agent_parser.cpp LIBS zm_agent)
