mail_bench(bench_local_store SOURCES bench_local_store.cpp DEPS mail_doc zelk_document zelk_base)
