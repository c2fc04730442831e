zm_add_test(tst_environment_file
  SOURCES tst_environment_file.cpp tst_environment_file_damage.cpp tst_bounded_stream.cpp tst_env_fixtures.h
  LIBS zm_envformat)
