mail_test(sample_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_test.cpp
  DEPS mail_sample)
