# The MIDI transport: controller and drivers over the virtual backend, the
# receive queue under real threads, the system backend and the watchers.
set(_midi_tests ${CMAKE_CURRENT_LIST_DIR}/midi)

zvk_add_test(midi_transport_tests unit
  ${_midi_tests}/midi_ctrl_test.cpp
  ${_midi_tests}/midi_in_drv_test.cpp
  ${_midi_tests}/midi_out_drv_test.cpp
  ${_midi_tests}/port_backend_test.cpp
  ${_midi_tests}/sysex_joiner_test.cpp
  ${_midi_tests}/sequencer_pieces_test.cpp
)
target_link_libraries(midi_transport_tests PRIVATE zvk_midi_virtual zvk_emulator)

zvk_add_test(midi_queue_stress_tests unit
  ${_midi_tests}/midi_queue_stress_test.cpp
  ${_midi_tests}/receive_queue_test.cpp
)
# These two need threads: not in the Emscripten build (see zvk_add_test).
if(TARGET midi_queue_stress_tests)
  target_link_libraries(midi_queue_stress_tests PRIVATE zvk_midi)
endif()

zvk_add_test(midi_virtual_backend_tests unit ${_midi_tests}/midi_virtual_backend_test.cpp)
if(TARGET midi_virtual_backend_tests)
  target_link_libraries(midi_virtual_backend_tests PRIVATE zvk_midi_virtual)
endif()

# The system's own backend and watchers; WinMM's under Wine, RtMidi's and ALSA's on Linux.
if(WIN32)
  zvk_add_test(midi_winmm_tests unit ${_midi_tests}/winmm_backend_test.cpp)
  target_link_libraries(midi_winmm_tests PRIVATE zvk_midi_winmm)
elseif(NOT EMSCRIPTEN)
  zvk_add_test(midi_system_tests unit
    ${_midi_tests}/midi_device_watcher_test.cpp
    ${_midi_tests}/midi_rtmidi_ports_test.cpp
    ${_midi_tests}/midi_system_backend_test.cpp
  )
  target_link_libraries(midi_system_tests PRIVATE zvk_midi_alsa zvk_midi_rtmidi zvk_midi_virtual)
  # Its SequencerPresent() is midi_device_watcher_test.cpp's name too: compiled on its own.
  set_source_files_properties(${_midi_tests}/midi_system_backend_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
