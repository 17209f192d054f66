# The composer in the window: prefills, scenes, the format preference, sending and drafts.
mail_test(app_compose_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_compose_test.cpp
  DEPS mail_app mail_scenes mail_outgoing)
if(TARGET app_compose_test)
  set_property(TEST app_compose_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
