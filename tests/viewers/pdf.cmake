# The PDF viewer: page geometry against a real QPdfView, reading positions,
# links.
zm_add_test(tst_pdf_layout SOURCES tst_pdf_layout.cpp LIBS zm_viewers_pdf)
zm_add_test(tst_pdf_session SOURCES tst_pdf_session.cpp LIBS zm_viewers_pdf)
