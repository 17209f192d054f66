mail_test(app_attachments_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_attachments_test.cpp
  DEPS mail_app_attachments)
