# Whole interactions: real events through the window's frame loop over large generated mailboxes.
mail_bench(bench_interaction SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_interaction.cpp
           DEPS mail_app zelk_ui)
