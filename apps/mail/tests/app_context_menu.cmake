mail_test(app_context_menu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_context_menu_test.cpp
  DEPS mail_app_context_menu)
