mail_test(validate_test SOURCES validate_test.cpp DEPS mail_validate zelk_identity)
# Against Dovecot and aiosmtpd on loopback.
mail_test(validate_server_test SOURCES validate_server_test.cpp dovecot_fixture.cpp
  DEPS mail_validate zelk_identity fmt::fmt
  LABELS integration TIMEOUT 300)
