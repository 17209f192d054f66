mail_bench(bench_store SOURCES bench_store.cpp DEPS mail_state)
