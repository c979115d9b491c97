# The workbook tests build archives of their own with libzip.
if(TARGET platform_Workbook_test)
  target_link_libraries(platform_Workbook_test PRIVATE PkgConfig::LIBZIP)
endif()
# The prompt tests type keys through the window system (QTest).
if(TARGET platform_QtPrompts_test)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(platform_QtPrompts_test PRIVATE Qt6::Test)
endif()
