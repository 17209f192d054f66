mail_bench(bench_modal_surfaces SOURCES bench_modal_surfaces.cpp
           DEPS mail_app_context_menu mail_shortcut_overlay mail_sample)
