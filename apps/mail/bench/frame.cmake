# The window's frame: a whole-process launch to the first painted frame, and an idle frame.
mail_bench(bench_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_frame.cpp ${PROJECT_SOURCE_DIR}/runtime/ui/tests/xvfb.cpp
  DEPS mail_app zelk_ui)
if(TARGET bench_frame)
  target_include_directories(bench_frame PRIVATE ${PROJECT_SOURCE_DIR}/runtime/ui/tests)
  target_compile_definitions(bench_frame PRIVATE MAIL_EXECUTABLE="$<TARGET_FILE:mail>")
  add_dependencies(bench_frame mail)
endif()
