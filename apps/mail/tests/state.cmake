mail_test(state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/folder_conversations_test.cpp
  DEPS mail_state)

mail_test(mail_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_state_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mail_state_commands_test.cpp
  DEPS mail_shared_state)
