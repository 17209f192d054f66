# What each loaded message costs in memory, stage by stage, and the time to the first frame.
mail_bench(bench_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_memory.cpp DEPS mail_app zelk_ui)
