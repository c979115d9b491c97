# The instrument-flow and end-to-end tests reserve devices through the
# stand-in "app_adapter" package.
foreach(_t application_InstrumentFlow_test application_EndToEndInstrument_test)
  if(TARGET ${_t})
    add_dependencies(${_t} cvx_standin_app_adapter)
  endif()
endforeach()
