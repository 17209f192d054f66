mail_test(engine_test
  SOURCES engine_test.cpp dovecot_fixture.cpp
  DEPS mail_engine fmt::fmt
  LABELS integration
  UNIT_CASES "EngineCommand.*:EngineWorker.*:OfflineEngine.*"
  TIMEOUT 300)
