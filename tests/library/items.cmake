zm_add_test(tst_library_items
  SOURCES tst_item_file.cpp tst_item_record.cpp tst_item_store.cpp tst_stored_values.cpp tst_template_apply.cpp
          tst_items_support.h
  LIBS zm_library)
