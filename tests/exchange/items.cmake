# The item JSON view: conversions, reading and writing by name, listing,
# patching and notes (also of items holding every stored value type, one
# of them written through PyQt6), pictures and decorations, templates, downloads from a
# loopback server.
zm_add_test(tst_exchange_items
  SOURCES tst_item_json.cpp tst_item_patch.cpp tst_item_pictures.cpp tst_item_templates.cpp tst_item_typed.cpp
          tst_exchange_fixtures.h tst_exchange_http.h
  LIBS zm_exchange Qt6::Network)
target_include_directories(tst_exchange_items PRIVATE ${PROJECT_SOURCE_DIR}/tests/library)
