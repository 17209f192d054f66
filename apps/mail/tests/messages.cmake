mail_test(messages_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp DEPS mail_messages)
