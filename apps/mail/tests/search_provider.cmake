mail_test(mail_search_provider_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_provider_test.cpp
  DEPS mail_search_provider mail_sample)

mail_test(mail_search_build_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_build_test.cpp
  DEPS mail_search_provider)

mail_test(mail_search_index_scan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_index_scan_test.cpp
  DEPS mail_search_provider)
