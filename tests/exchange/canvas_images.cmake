# The pictures of canvas cards, groups and the board background.
zm_add_test(tst_exchange_canvas_images SOURCES tst_canvas_images.cpp LIBS zm_exchange_share)
