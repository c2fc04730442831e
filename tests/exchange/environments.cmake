# Environments as JSON: the environment object and its patches, routes and
# playlists, backgrounds (also downloaded from a loopback server) and the
# round-trip data.
zm_add_test(tst_exchange_environments
  SOURCES tst_env_json.cpp tst_env_navigation.cpp tst_env_files.cpp tst_exchange_fixtures.h tst_exchange_http.h
          tst_env_fixtures.h
  LIBS zm_exchange Qt6::Network)
target_include_directories(tst_exchange_environments PRIVATE ${PROJECT_SOURCE_DIR}/tests/library)
