# The Wikipedia look-up against a loopback server: search, direct summaries,
# retries, pictures, description and keywords.
zm_add_test(tst_meta_wikipedia SOURCES tst_meta_wikipedia.cpp tst_meta_http.h LIBS zm_metadata)
