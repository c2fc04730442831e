# Item search: criteria to SQL against a real index, the headless search.
zm_add_test(tst_search_query SOURCES tst_search_query.cpp tst_search_prepare.cpp LIBS zm_search)
# Substring searches through the trigram index of value texts, over items of
# another writer.
zm_add_test(tst_search_text_index SOURCES tst_search_text_index.cpp LIBS zm_search)
# Searches by field on a library whose common words stand in every field,
# over items of another writer.
zm_add_test(tst_search_by_field SOURCES tst_search_by_field.cpp LIBS zm_search)
# A "does not contain" of a common text read from the index's lists of the
# items lacking it, over items of another writer.
zm_add_test(tst_search_lack_lists SOURCES tst_search_lack_lists.cpp LIBS zm_search)
