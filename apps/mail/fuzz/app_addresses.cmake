mail_fuzz(fuzz_app_addresses SOURCES fuzz_app_addresses.cpp
          DEPS mail_app_context_menu mail_app_attachments
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/app_addresses_seeds)
