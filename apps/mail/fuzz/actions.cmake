mail_fuzz(fuzz_action_apply SOURCES fuzz_action_apply.cpp DEPS mail_actions
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/actions_seeds/apply)
