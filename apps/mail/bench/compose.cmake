mail_bench(bench_compose SOURCES bench_compose.cpp DEPS mail_compose zelk_ui)
mail_bench(bench_compose_typing SOURCES bench_compose_typing.cpp DEPS mail_app zelk_ui)
