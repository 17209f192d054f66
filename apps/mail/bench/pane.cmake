mail_bench(bench_paint_list SOURCES bench_pane_paint.cpp DEPS mail_pane mail_sample)
mail_bench(bench_reader_open SOURCES bench_reader_open.cpp DEPS mail_pane)
