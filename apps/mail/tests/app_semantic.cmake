# The window's semantic addresses read strictly and performed, and every id of every launch
# scene performed on a fresh copy of it.
mail_test(app_every_id_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_every_id_test.cpp
  DEPS mail_app mail_scenes)
if(TARGET app_every_id_test)
  set_property(TEST app_every_id_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
mail_test(app_semantic_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_semantic_test.cpp
  DEPS mail_app mail_sample)
if(TARGET app_semantic_test)
  set_property(TEST app_semantic_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
