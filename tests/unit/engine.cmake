zvk_add_test(engine_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/engine/install_script_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/data_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/engine_document_test.cpp
)
target_link_libraries(engine_tests PRIVATE zvk_engine)
