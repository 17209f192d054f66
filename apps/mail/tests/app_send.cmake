# Sending from the window against loopback Dovecot and aiosmtpd.
mail_test(app_send_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_send_integration_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dovecot_fixture.cpp
  DEPS mail_app fmt::fmt
  LABELS integration TIMEOUT 300)
if(TARGET app_send_integration_test)
  set_property(TEST app_send_integration_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
