mail_test(imap_test
  SOURCES imap_test.cpp dovecot_fixture.cpp
  DEPS mail_imap PkgConfig::ETPAN fmt::fmt
  LABELS integration
  TIMEOUT 300)
