# The item editor's pictures: from the target, the capture windows, drops,
# the clipboard and saving. Links the program's shell for its own picture
# sources (the off-screen board).
zm_add_test(tst_item_pictures
  SOURCES tst_item_pictures_generate.cpp tst_item_pictures_exchange.cpp tst_item_pictures_store.cpp
    ItemPictureFixture.h PictureTestSupport.h
    EditorsTestSupport.h ItemEditorTestSupport.h
  LIBS zm_app zm_editors Qt6::Test)

zm_add_test(tst_item_pictures_screens
  SOURCES tst_item_pictures_screens.cpp ItemPictureFixture.h PictureTestSupport.h EditorsTestSupport.h
    ItemEditorTestSupport.h
  LIBS zm_capture zm_editors Qt6::Test DISPLAY)
