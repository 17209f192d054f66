# The setup sheet as a component; its library comes with the application core's folder.
if(TARGET mail_setup_sheet)
  mail_test(setup_sheet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_sheet_test.cpp
    DEPS mail_setup_sheet zelk_identity)
endif()
# First-run account setup through the whole application, against Dovecot and aiosmtpd on loopback.
if(TARGET mail_app)
  mail_test(setup_sheet_server_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_sheet_server_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/dovecot_fixture.cpp
    DEPS mail_app zelk_identity fmt::fmt
    LABELS integration TIMEOUT 300)
  if(TARGET setup_sheet_server_test)
    set_property(TEST setup_sheet_server_test APPEND PROPERTY ENVIRONMENT
                 "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
  endif()
endif()
