# zvk-update's parts: what the terminal shows, what --list prints, and how a
# session ends.
zvk_add_test(cli_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/cli/port_listing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/terminal_surface_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/update_session_test.cpp
)
target_link_libraries(cli_tests PRIVATE zvk_cli zvk_midi_virtual zvk_emulator)
