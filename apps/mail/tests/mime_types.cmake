mail_test(mime_types_test SOURCES mime_types_test.cpp DEPS mail_mime_types)
