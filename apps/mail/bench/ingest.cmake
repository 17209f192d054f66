mail_bench(bench_ingest SOURCES bench_ingest.cpp DEPS mail_ingest)
