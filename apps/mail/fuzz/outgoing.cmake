mail_fuzz(fuzz_outgoing SOURCES fuzz_outgoing.cpp DEPS mail_outgoing
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/outgoing_seeds/fields)
