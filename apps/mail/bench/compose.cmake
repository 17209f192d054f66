mail_bench(bench_compose SOURCES bench_compose.cpp DEPS mail_compose zelk_ui)
