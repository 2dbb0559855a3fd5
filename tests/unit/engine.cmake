zvk_add_test(engine_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/engine/install_script_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/data_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/engine_document_test.cpp
)
target_link_libraries(engine_tests PRIVATE zvk_engine)
# Its fixture is in an anonymous namespace: compiled on its own (see zvk_add_test).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/engine/install_script_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
