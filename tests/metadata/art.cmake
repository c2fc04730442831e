# The art answers of the music, series and book services, read from the
# recorded replies that also seed the fuzz target.
zm_add_test(tst_meta_art SOURCES tst_meta_art.cpp LIBS zm_metadata)
target_compile_definitions(tst_meta_art PRIVATE ZM_META_REPLIES="${PROJECT_SOURCE_DIR}/fuzz/corpus/metadata_replies")
