zvk_add_test(emulator_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/emulator/flash_memory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emulator/module_emulator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emulator/fault_plan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emulator/fault_plan_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emulator/link_model_test.cpp
)
target_link_libraries(emulator_tests PRIVATE zvk_emulator zvk_platform)

# The options of zvk-emulator, the emulator on real MIDI (Linux only).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  zvk_add_test(emulator_program_tests unit ${CMAKE_CURRENT_LIST_DIR}/emulator/emulator_options_test.cpp)
  target_link_libraries(emulator_program_tests PRIVATE zvk_emulator_alsa)
endif()
