zvk_add_test(protocol_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/protocol/field_encoding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol/packed_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol/requests_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol/replies_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol/sysex_assembler_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol/model_table_test.cpp
)
target_link_libraries(protocol_tests PRIVATE zvk_protocol)
