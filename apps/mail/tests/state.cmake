mail_test(state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp
  DEPS mail_state)
