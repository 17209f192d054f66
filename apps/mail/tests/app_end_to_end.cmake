# The whole client from first run to removing the account, against loopback Dovecot and aiosmtpd.
mail_test(app_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_end_to_end_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dovecot_fixture.cpp
  DEPS mail_app zelk_identity fmt::fmt
  LABELS integration TIMEOUT 300)
if(TARGET app_end_to_end_test)
  set_property(TEST app_end_to_end_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
