mail_test(pane_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pane_layout_test.cpp ${CMAKE_CURRENT_LIST_DIR}/pane_input_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pane_paint_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pane_access_test.cpp ${CMAKE_CURRENT_LIST_DIR}/pane_cache_test.cpp
  DEPS mail_pane mail_sample)
