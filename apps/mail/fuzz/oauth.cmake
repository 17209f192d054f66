mail_fuzz(fuzz_oauth_redirect SOURCES fuzz_oauth_redirect.cpp DEPS mail_oauth
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/oauth_seeds/redirect)
