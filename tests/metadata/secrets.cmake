# The movie database's key never reaches a log line or a message.
zm_add_test(tst_meta_secrets SOURCES tst_meta_secrets.cpp tst_meta_http.h LIBS zm_metadata)
