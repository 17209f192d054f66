mail_fuzz(fuzz_imap_session SOURCES fuzz_imap_session.cpp DEPS mail_imap PkgConfig::ETPAN
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/imap_seeds/session)
