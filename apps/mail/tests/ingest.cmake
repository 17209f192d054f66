mail_test(ingest_test SOURCES ingest_test.cpp ingest_parts_test.cpp DEPS mail_ingest)
