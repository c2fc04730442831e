# Media kinds of extensions and content types of items.
zm_add_test(tst_meta_kinds SOURCES tst_meta_kinds.cpp LIBS zm_metadata)
