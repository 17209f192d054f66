mail_fuzz(fuzz_ingest SOURCES fuzz_ingest.cpp DEPS mail_ingest
  CORPUS ${PROJECT_SOURCE_DIR}/apps/mail/tests/fixtures/ingest)
