mail_fuzz(fuzz_editor_import SOURCES fuzz_editor_import.cpp DEPS mail_wysiwyg
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/wysiwyg_seeds/html)
