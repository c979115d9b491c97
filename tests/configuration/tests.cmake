# A tiny program that prints the data block appended to itself; the
# executable-block tests commit a block to a copy of it and run the copy.
add_executable(cfg_block_helper ${CMAKE_CURRENT_LIST_DIR}/helper/ExeBlockHelper.cpp)
set_target_properties(cfg_block_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/configuration)
if(TARGET configuration_KqExeDataStream_test)
  add_dependencies(configuration_KqExeDataStream_test cfg_block_helper)
  target_compile_definitions(configuration_KqExeDataStream_test PRIVATE
    CVX_BLOCK_HELPER="$<TARGET_FILE:cfg_block_helper>")
endif()
