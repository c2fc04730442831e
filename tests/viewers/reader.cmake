# The reader's documents, renderer, opener and page theme: headless.
zm_add_test(tst_reader_documents SOURCES tst_reader_documents.cpp LIBS zm_viewers_reader)
# Reading positions, the scroll restore steps and the scheme handler's
# answers, without a web view.
zm_add_test(tst_reader_store SOURCES tst_reader_store.cpp LIBS zm_viewers_reader)
# The epub scheme in a real web engine, on the X server.
zm_add_test(tst_reader_web SOURCES tst_reader_web.cpp LIBS zm_viewers_reader DISPLAY)
# The reader window with a real web engine, on the X server.
zm_add_test(tst_reader_window SOURCES tst_reader_window.cpp LIBS zm_viewers_reader DISPLAY)
# The inline reader in a plain frame, on the X server.
zm_add_test(tst_reader_inline SOURCES tst_reader_inline.cpp LIBS zm_viewers_reader DISPLAY)
