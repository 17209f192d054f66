mail_bench(bench_ui_thread SOURCES bench_ui_thread.cpp
           DEPS mail_shared_state mail_doc mail_search_provider)
