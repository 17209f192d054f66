mail_test(oauth_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oauth_test.cpp ${CMAKE_CURRENT_LIST_DIR}/oauth_listener_test.cpp
  DEPS mail_oauth)

mail_test(oauth_signin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oauth_signin_test.cpp
  DEPS mail_oauth
  LABELS integration
  TIMEOUT 120)
