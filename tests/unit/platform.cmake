zvk_add_test(platform_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/platform/sim_loop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/terminal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/text_file_test.cpp
)
target_link_libraries(platform_tests PRIVATE zvk_platform)

# The user's settings store of each system.
if(WIN32)
  zvk_add_test(settings_tests unit ${CMAKE_CURRENT_LIST_DIR}/platform/registry_settings_test.cpp)
  target_link_libraries(settings_tests PRIVATE zvk_platform_win32)
elseif(NOT EMSCRIPTEN)
  zvk_add_test(settings_tests unit ${CMAKE_CURRENT_LIST_DIR}/platform/qt_settings_test.cpp)
  target_link_libraries(settings_tests PRIVATE zvk_platform_qt)
endif()
