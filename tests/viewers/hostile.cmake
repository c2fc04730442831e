# Hostile PDFs, books and Markdown opened from a board with an unsaved edit
# through the registered viewers, on the X server.
zm_add_test(tst_hostile_documents
  SOURCES tst_hostile_documents.cpp ../board/tst_board_window.h ../board/tst_board_fixtures.h tst_epub_fixture.h
    tst_pdf_fixtures.h
  LIBS zm_viewers_pdf zm_viewers_reader zm_board DISPLAY)
