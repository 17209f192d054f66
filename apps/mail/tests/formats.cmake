mail_test(formats_test SOURCES formats_test.cpp DEPS mail_formats)
