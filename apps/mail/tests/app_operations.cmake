# Interface operations, resources and search hooks of the window.
mail_test(app_operations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_operations_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_operations_resources_test.cpp
  DEPS mail_app)
if(TARGET app_operations_test)
  set_property(TEST app_operations_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()

# The same operations driven from outside, through a headless scene's script.
mail_test(app_operations_script_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_operations_script_test.cpp
  DEPS mail_scenes mail_app)
if(TARGET app_operations_script_test)
  set_property(TEST app_operations_script_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
