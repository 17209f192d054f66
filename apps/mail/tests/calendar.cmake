mail_test(calendar_test SOURCES calendar_test.cpp DEPS mail_calendar)
