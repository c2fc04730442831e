zm_add_test(tst_datatag_core
  SOURCES tst_tree_item.cpp tst_dtg_stream_reader.cpp tst_dtg_files.cpp tst_value_list_file.cpp DtagTestSupport.h
  LIBS zm_datatag)
zm_add_test(tst_datatag_model
  SOURCES tst_tree_model.cpp tst_row_commands.cpp tst_datag_tree.cpp DtagTestSupport.h
  LIBS zm_datatag)
