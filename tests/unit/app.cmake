# The application's own parts: the names and rotation of the run logs.
zvk_add_test(app_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/app/log_rotation_test.cpp
)
target_link_libraries(app_tests PRIVATE zvk_app)
