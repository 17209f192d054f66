mail_test(wysiwyg_test
  SOURCES wysiwyg_editing_test.cpp wysiwyg_conversion_test.cpp wysiwyg_geometry_test.cpp
          wysiwyg_pieces_test.cpp
  DEPS mail_wysiwyg zelk_ui)
if(TARGET wysiwyg_test)
  # Shaping text through fontconfig keeps its process-lifetime caches, as in the toolkit's suites.
  set_property(TEST wysiwyg_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/runtime/ui/tests/lsan.supp")
endif()
