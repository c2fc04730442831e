# Web video addresses, the embedding page's text and the player scripts:
# pure logic, headless.
zm_add_test(tst_web_video SOURCES tst_web_video.cpp LIBS zm_viewers_base)
