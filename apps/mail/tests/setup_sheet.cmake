# The setup sheet as a component; its library comes with the application core's folder.
if(TARGET mail_setup_sheet)
  mail_test(setup_sheet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_sheet_test.cpp
    DEPS mail_setup_sheet zelk_identity)
endif()
