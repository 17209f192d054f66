# The context menu, purge confirmation, shortcut card, shortcuts and attachment pickers as the
# window routes, describes and pumps them.
mail_test(app_surfaces_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_surfaces_test.cpp
  DEPS mail_app mail_sample mail_scenes)
if(TARGET app_surfaces_test)
  set_property(TEST app_surfaces_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
