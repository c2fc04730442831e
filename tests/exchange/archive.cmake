# Environment archives on real files: exports checked with Info-ZIP's unzip,
# imports of our own archives and of hostile ones made by Python's zipfile
# and zip -y.
zm_add_test(tst_exchange_archive
  SOURCES tst_env_archive_export.cpp tst_env_archive_import.cpp tst_env_archive_support.h
  LIBS zm_exchange_share)
