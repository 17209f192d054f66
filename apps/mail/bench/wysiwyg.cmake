mail_bench(bench_editor SOURCES bench_editor.cpp DEPS mail_wysiwyg zelk_ui)
