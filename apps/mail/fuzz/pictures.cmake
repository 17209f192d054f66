mail_fuzz(fuzz_picture_header SOURCES fuzz_picture_header.cpp DEPS zelk_ui_services
          CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/pictures_seeds/headers)
