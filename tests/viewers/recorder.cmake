# The stand-in outside program the executor and launch-watch tests start.
add_executable(zm_record_argv zm_record_argv.cpp)
zm_warnings(zm_record_argv)
