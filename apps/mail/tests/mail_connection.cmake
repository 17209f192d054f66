mail_test(mail_connection_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_connection_test.cpp
  DEPS mail_connection)
