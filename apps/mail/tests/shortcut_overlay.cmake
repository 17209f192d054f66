mail_test(shortcut_overlay_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcut_overlay_test.cpp
  DEPS mail_shortcut_overlay)
