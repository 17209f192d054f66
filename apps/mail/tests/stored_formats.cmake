mail_test(stored_formats_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stored_formats_test.cpp
  DEPS mail_stored_formats)
