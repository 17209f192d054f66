foreach(reader mail_action mail_operation draft)
  mail_fuzz(fuzz_${reader} SOURCES fuzz_${reader}.cpp DEPS mail_formats
            CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/formats_seeds/${reader})
endforeach()
