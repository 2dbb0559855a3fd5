zvk_add_test(platform_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/platform/sim_loop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/terminal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/text_file_test.cpp
)
target_link_libraries(platform_tests PRIVATE zvk_platform)
