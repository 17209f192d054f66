mail_test(app_shortcuts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_shortcuts_test.cpp
  DEPS mail_app_shortcuts)
