mail_fuzz(fuzz_invitation SOURCES fuzz_invitation.cpp DEPS mail_calendar
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/calendar_seeds/invitation)
