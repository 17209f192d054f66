mail_bench(bench_sync SOURCES bench_sync.cpp DEPS mail_imap zelk_net PkgConfig::ETPAN fmt::fmt)
if(TARGET bench_sync)
  target_compile_definitions(bench_sync PRIVATE MAIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
