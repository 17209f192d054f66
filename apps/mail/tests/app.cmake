# The application object: the engine conversation and the frame pump.
mail_test(app_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_engine_events_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_pump_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_backlog_pacing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_construction_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_status_test.cpp
  DEPS mail_app)
if(TARGET app_test)
  set_property(TEST app_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()

# Every launch scene run headless, as a user starts it.
mail_test(app_scenes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_scenes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app_kept_frames_test.cpp
  DEPS mail_scenes mail_app PkgConfig::CAIRO)

# The whole application against a loopback Dovecot.
mail_test(app_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_integration_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dovecot_fixture.cpp
  DEPS mail_app fmt::fmt
  LABELS integration
  TIMEOUT 300)

foreach(suite app_scenes_test app_integration_test)
  if(TARGET ${suite})
    set_property(TEST ${suite} APPEND PROPERTY ENVIRONMENT
                 "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
  endif()
endforeach()
