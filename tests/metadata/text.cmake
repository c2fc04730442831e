# The text rules of the look-ups: search phrases, hit choice, title matching,
# sentence ends, lead text and category keywords.
zm_add_test(tst_meta_text SOURCES tst_meta_text.cpp LIBS zm_metadata)
