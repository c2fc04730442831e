# The About box, the third-party notices, the export options and the open
# View menu on a real X server, as a person sees them.
zm_add_test(tst_window_look SOURCES tst_window_look.cpp tst_window_fixtures.h LIBS zm_app zm_notices Qt6::Test DISPLAY)
