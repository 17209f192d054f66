mail_test(mail_action_catalog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/action_catalog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/action_catalog_fixture.cpp
  DEPS mail_action_catalog mail_sample)
