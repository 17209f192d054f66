mail_test(imap_test
  SOURCES imap_test.cpp dovecot_fixture.cpp
  DEPS mail_imap PkgConfig::ETPAN fmt::fmt
  LABELS integration
  UNIT_CASES "ImapAddressing.*:ImapMessageId.*"
  TIMEOUT 300)
# Against small misbehaving servers on loopback.
mail_test(imap_hostile_test
  SOURCES imap_hostile_test.cpp
  DEPS mail_imap fmt::fmt
  LABELS integration
  TIMEOUT 300)
# The workers that parse a refresh's messages while they arrive.
mail_test(imap_parse_pool_test
  SOURCES imap_parse_pool_test.cpp
  DEPS mail_imap fmt::fmt)
