mail_test(mail_actions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actions_bounds_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/actions_apply_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/actions_dispatch_test.cpp
  DEPS mail_actions)
