# Keys typed through the window system (shortcuts over the chart).
find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET evaluation_FrmChart_test)
  target_link_libraries(evaluation_FrmChart_test PRIVATE Qt6::Test)
endif()
