# The PDF viewer: page geometry against a real QPdfView, the page views' own
# cache and painting, reading positions, links.
zm_add_test(tst_pdf_layout SOURCES tst_pdf_layout.cpp LIBS zm_viewers_pdf)
zm_add_test(tst_pdf_session SOURCES tst_pdf_session.cpp LIBS zm_viewers_pdf)
zm_add_test(tst_pdf_links SOURCES tst_pdf_links.cpp tst_viewer_test_support.h LIBS zm_viewers_pdf)
# The shared viewer test header names the recorder program, which these tests do not run.
target_compile_definitions(tst_pdf_links PRIVATE ZM_RECORDER_PATH="")
zm_add_test(tst_pdf_selection SOURCES tst_pdf_selection.cpp LIBS zm_viewers_pdf)
zm_add_test(tst_pdf_page_view SOURCES tst_pdf_page_view.cpp LIBS zm_viewers_pdf)
zm_add_test(tst_pdf_inline SOURCES tst_pdf_inline.cpp LIBS zm_viewers_pdf)
zm_add_test(tst_pdf_window SOURCES tst_pdf_window.cpp LIBS zm_viewers_pdf DISPLAY)
# Our page tree reader, the structure check's verdicts and the loader that
# runs them off the GUI thread.
zm_add_test(tst_pdf_page_tree SOURCES tst_pdf_page_tree.cpp tst_pdf_fixtures.h LIBS zm_viewers_pdf)
