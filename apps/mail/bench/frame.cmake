# The window's frame: a whole-process launch to the first painted frame, and an idle frame.
mail_bench(bench_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_frame.cpp DEPS mail_app zelk_ui)
if(TARGET bench_frame)
  target_compile_definitions(bench_frame PRIVATE MAIL_EXECUTABLE="$<TARGET_FILE:mail>")
  add_dependencies(bench_frame mail)
endif()
