zm_add_test(tst_gamepad_manager SOURCES tst_gamepad_manager.cpp tst_virtual_pads.h LIBS zm_controller)
zm_add_test(tst_dpad_select SOURCES tst_dpad_select.cpp LIBS zm_controller)
zm_add_test(tst_controller_cursor SOURCES tst_controller_cursor.cpp LIBS zm_controller Qt6::Widgets)
