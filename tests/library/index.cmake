# The item index: schema and connection, updates, unused items, rebuild and
# reconcile, item renames.
zm_add_test(tst_index_schema SOURCES tst_index_schema.cpp LIBS zm_index SQLite::SQLite3)
zm_add_test(tst_index_updates SOURCES tst_index_updates.cpp tst_index_unused.cpp tst_index_targets.cpp
  tst_index_environment_rows.cpp LIBS zm_index)
zm_add_test(tst_index_rebuild SOURCES tst_index_rebuild.cpp tst_index_disk_writes.cpp LIBS zm_index zm_search SQLite::SQLite3)
zm_add_test(tst_item_rename SOURCES tst_item_rename.cpp tst_index_env_references.cpp LIBS zm_index)
