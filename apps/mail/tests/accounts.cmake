mail_test(accounts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/account_persistence_test.cpp
  DEPS mail_accounts)
