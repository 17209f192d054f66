mail_test(html_reader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_reader_test.cpp
  DEPS mail_html_reader)
