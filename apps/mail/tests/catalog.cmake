mail_test(mail_catalog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/catalog_fixture.cpp
  DEPS mail_catalog mail_sample)
