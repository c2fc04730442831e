# The blocking request helpers against a loopback HTTP server.
zm_add_test(tst_meta_requests SOURCES tst_meta_requests.cpp tst_meta_http.h LIBS zm_metadata)
