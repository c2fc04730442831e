# The environment writer's bytes do not depend on the hash seed.
zm_add_test(tst_environment_file_order
  SOURCES tst_environment_file_order.cpp
  LIBS zm_envformat)
