# The book, film, music and fan-wiki look-ups against a loopback server.
zm_add_test(tst_meta_services SOURCES tst_meta_services.cpp tst_meta_http.h LIBS zm_metadata)
