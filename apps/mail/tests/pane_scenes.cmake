# The panes inside the whole application, from the launch scenes, headless.
mail_test(pane_scenes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pane_scenes_test.cpp
  DEPS mail_scenes mail_app mail_pane)
if(TARGET pane_scenes_test)
  set_property(TEST pane_scenes_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
