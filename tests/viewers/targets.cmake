# Target resolution and routing, viewer commons and protocol-icon parsing:
# pure logic, headless.
zm_add_test(tst_viewer_logic
  SOURCES tst_target_resolve.cpp tst_viewer_commons.cpp
  LIBS zm_viewers_base)
