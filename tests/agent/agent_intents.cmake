# The rule parser's settings, image-source, link-check, metadata, audit and
# image requests.
zm_add_test(tst_agent_intents SOURCES tst_agent_intents.cpp LIBS zm_agent)
