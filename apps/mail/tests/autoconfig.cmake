mail_test(autoconfig_test SOURCES autoconfig_test.cpp DEPS mail_autoconfig)
