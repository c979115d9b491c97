# The stand-in "app_adapter" package goes into the test programs'
# site-packages, where the embedded engine looks for it.
set(_cvx_standin_pkg ${CMAKE_CURRENT_LIST_DIR}/../fakes/python/app_adapter)
file(GLOB _cvx_standin_files CONFIGURE_DEPENDS ${_cvx_standin_pkg}/*.py)
set(_cvx_standin_out)
foreach(f ${_cvx_standin_files})
  get_filename_component(_n ${f} NAME)
  add_custom_command(OUTPUT ${CVX_BIN_DIR}/site-packages/app_adapter/${_n}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CVX_BIN_DIR}/site-packages/app_adapter
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CVX_BIN_DIR}/site-packages/app_adapter/${_n}
    DEPENDS ${f} VERBATIM)
  list(APPEND _cvx_standin_out ${CVX_BIN_DIR}/site-packages/app_adapter/${_n})
endforeach()
add_custom_target(cvx_standin_app_adapter DEPENDS ${_cvx_standin_out})
foreach(_t instruments_InstrumentList_test instruments_RegServerApi_test instruments_FrmInstrumentList_test
           instruments_InstrumentListEndToEnd_test)
  if(TARGET ${_t})
    add_dependencies(${_t} cvx_standin_app_adapter)
  endif()
endforeach()
