# The entry point of the look-ups: service choice, the automatic chain and
# the shortcut through article and video links; calls from several threads.
zm_add_test(tst_meta_fetch SOURCES tst_meta_fetch.cpp tst_meta_http.h LIBS zm_metadata)
