# zvk-update's parts: what the terminal shows and --list prints.
zvk_add_test(cli_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/cli/port_listing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/terminal_surface_test.cpp
)
target_link_libraries(cli_tests PRIVATE zvk_cli zvk_midi_virtual)
