mail_test(compose_test
  SOURCES compose_window_test.cpp compose_layout_test.cpp compose_events_test.cpp
  DEPS mail_compose mail_outgoing zelk_ui)
if(TARGET compose_test)
  # Shaping text through fontconfig keeps its process-lifetime caches, as in the toolkit's suites.
  set_property(TEST compose_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
