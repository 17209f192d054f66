mail_test(mail_doc_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/doc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/doc_draft_test.cpp
  DEPS mail_doc)
