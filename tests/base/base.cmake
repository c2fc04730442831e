zm_add_test(tst_base SOURCES tst_logger.cpp tst_prompt.cpp LIBS zm_base)
