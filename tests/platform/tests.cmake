# The workbook tests build archives of their own with libzip.
if(TARGET platform_Workbook_test)
  target_link_libraries(platform_Workbook_test PRIVATE PkgConfig::LIBZIP)
endif()
