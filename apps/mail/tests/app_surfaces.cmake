# The context menu, purge confirmation, shortcut card, shortcuts and attachment pickers as the
# window routes, describes and pumps them.
mail_test(app_surfaces_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_surfaces_test.cpp
  DEPS mail_app mail_sample mail_scenes)
if(TARGET app_surfaces_test)
  set_property(TEST app_surfaces_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
# One user action through a click, a key and a semantic address, ending in the same state.
mail_test(app_user_actions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_user_actions_test.cpp
  DEPS mail_app mail_sample)
if(TARGET app_user_actions_test)
  set_property(TEST app_user_actions_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
