# JSON Canvas files imported into boards and boards exported as canvases.
zm_add_test(tst_exchange_canvas SOURCES tst_canvas_exchange.cpp LIBS zm_exchange_share)
