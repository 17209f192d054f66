mail_fuzz(fuzz_autoconfig SOURCES fuzz_autoconfig.cpp DEPS mail_autoconfig
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/autoconfig_seeds/documents)
