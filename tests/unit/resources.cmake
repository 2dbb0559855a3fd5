zvk_add_test(resources_tests unit ${CMAKE_CURRENT_LIST_DIR}/resources/resource_table_test.cpp)
target_link_libraries(resources_tests PRIVATE zvk_resources)
target_compile_definitions(resources_tests PRIVATE
  ZVK_INSTALL_SCRIPT_FILE="${PROJECT_SOURCE_DIR}/resources/install_script.txt")
