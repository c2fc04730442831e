# End to end: the built program under the X server, a document viewer opened
# from a board and closed, then the main window closed: the program ends
# with status 0.
find_package(X11 REQUIRED)
zm_add_test(tst_program_quit SOURCES tst_program_quit.cpp LIBS zm_exchange Qt6::Test X11::X11 DISPLAY TIMEOUT 600)
target_compile_definitions(tst_program_quit PRIVATE ZM_PROGRAM_PATH="$<TARGET_FILE:zelmor>")
add_dependencies(tst_program_quit zelmor)
