mail_test(records_test SOURCES records_test.cpp DEPS mail_records)
