# The bounded cache of decoded pictures and item records that read through
# it; the one picture reader and its caps.
zm_add_test(tst_picture_cache
  SOURCES tst_picture_cache.cpp tst_picture_reader.cpp tst_items_support.h
  LIBS zm_library)
