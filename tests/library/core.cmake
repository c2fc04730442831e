zm_add_test(tst_library_core
  SOURCES tst_file_header.cpp tst_atomic_file.cpp tst_data_root.cpp tst_path_utils.cpp
  LIBS zm_library)
