# The stand-in "app_adapter" package goes into a folder of the test build,
# never into the program's site-packages: a program built with the tests
# must find only what a user's installation holds.
set(_cvx_standin_pkg ${CMAKE_CURRENT_LIST_DIR}/../fakes/python/app_adapter)
file(GLOB _cvx_standin_files CONFIGURE_DEPENDS ${_cvx_standin_pkg}/*.py)
set(_cvx_standin_out)
foreach(f ${_cvx_standin_files})
  get_filename_component(_n ${f} NAME)
  add_custom_command(OUTPUT ${CVX_STANDIN_PY_DIR}/app_adapter/${_n}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CVX_STANDIN_PY_DIR}/app_adapter
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CVX_STANDIN_PY_DIR}/app_adapter/${_n}
    DEPENDS ${f} VERBATIM)
  list(APPEND _cvx_standin_out ${CVX_STANDIN_PY_DIR}/app_adapter/${_n})
endforeach()
add_custom_target(cvx_standin_app_adapter DEPENDS ${_cvx_standin_out})
foreach(_t instruments_InstrumentList_test instruments_RegServerApi_test instruments_FrmInstrumentList_test
           instruments_InstrumentListEndToEnd_test)
  if(TARGET ${_t})
    add_dependencies(${_t} cvx_standin_app_adapter)
  endif()
endforeach()
# Events marked as the window system's own (QtTest's spontaneous events).
if(TARGET instruments_WearixProgressDisplay_test)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(instruments_WearixProgressDisplay_test PRIVATE Qt6::Test)
endif()
