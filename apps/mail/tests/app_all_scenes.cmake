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

# Mail in a real window on a private Xvfb, typed into and clicked with xdotool.
mail_test(app_real_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_real_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scaled_image.cpp
          ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp
          ${PROJECT_SOURCE_DIR}/runtime/ui/tests/xvfb.cpp
  DEPS zelk_base PkgConfig::CAIRO PkgConfig::X11
  LABELS integration
  TIMEOUT 240)
if(TARGET app_real_window_test)
  target_include_directories(app_real_window_test PRIVATE ${PROJECT_SOURCE_DIR}/runtime/ui/tests)
  target_compile_definitions(app_real_window_test PRIVATE MAIL_EXECUTABLE="$<TARGET_FILE:mail>")
  add_dependencies(app_real_window_test mail)
  # The X libraries keep process-lifetime allocations.
  set_property(TEST app_real_window_test APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
