# Every launch scene headless with its preset: picture size and the facts of its dump.
mail_test(app_all_scenes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_all_scenes_test.cpp
  DEPS mail_scenes mail_app PkgConfig::CAIRO)
if(TARGET app_all_scenes_test)
  set_property(TEST app_all_scenes_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()

# The same scenes at larger device scales, against scale 1.
mail_test(app_scene_scales_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_scene_scales_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scaled_image.cpp
  DEPS mail_scenes mail_app PkgConfig::CAIRO fmt::fmt)
if(TARGET app_scene_scales_test)
  set_property(TEST app_scene_scales_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
