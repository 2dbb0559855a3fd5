# The form's logic apart from the application: how ports are paired.
zvk_add_test(ui_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/ui/port_pairing_test.cpp
)
target_link_libraries(ui_tests PRIVATE zvk_ui)
