if(TARGET mail_setup_sheet)
  mail_bench(bench_setup_sheet SOURCES bench_setup_sheet.cpp DEPS mail_setup_sheet)
endif()
