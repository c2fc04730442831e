zm_add_test(tst_local_endpoint SOURCES tst_local_endpoint.cpp LIBS zm_base Qt6::Network)
