# Protocol icons over a private XDG tree (xdg-mime, desktop files, icons)
# and their cross-thread look-up.
zm_add_test(tst_protocol_icon SOURCES tst_protocol_icon.cpp LIBS zm_viewers_base)
