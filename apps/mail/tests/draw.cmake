mail_test(draw_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_test.cpp
  DEPS mail_draw)
