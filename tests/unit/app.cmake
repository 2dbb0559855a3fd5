# The application's own parts: the names and rotation of the run logs, and
# their writer.
zvk_add_test(app_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/app/log_rotation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/log_writer_test.cpp
)
target_link_libraries(app_tests PRIVATE zvk_app)
