# The instrument-flow and end-to-end tests reserve devices through the
# stand-in "app_adapter" package.
foreach(_t application_InstrumentFlow_test application_EndToEndInstrument_test)
  if(TARGET ${_t})
    add_dependencies(${_t} cvx_standin_app_adapter)
  endif()
endforeach()
# The end-to-end run of the real program under Xvfb.
add_executable(cvx_e2e_prepare ${CMAKE_CURRENT_LIST_DIR}/e2e/PrepareEndToEnd.cpp)
target_link_libraries(cvx_e2e_prepare PRIVATE fakes configuration evaluation)
find_program(CVX_XVFB_RUN xvfb-run)
find_program(CVX_XWININFO xwininfo)
find_program(CVX_IMPORT import)
if(CVX_XVFB_RUN AND CVX_XWININFO AND CVX_IMPORT)
  add_test(NAME application_OpenFileEndToEnd
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/open_file_e2e.sh
            $<TARGET_FILE:corvantilex> $<TARGET_FILE:cvx_e2e_prepare>
            ${CVX_BIN_DIR}/Corvantilex_Languages.i18n ${CVX_BIN_DIR}/e2e_screenshot.png)
  set_tests_properties(application_OpenFileEndToEnd PROPERTIES TIMEOUT 150)
endif()
# Dragging the floating spectrum window onto the dock panel, with the mouse
# driven by xdotool.
find_program(CVX_XDOTOOL xdotool)
if(CVX_XVFB_RUN AND CVX_XWININFO AND CVX_IMPORT AND CVX_XDOTOOL)
  add_test(NAME application_DockDragEndToEnd
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/dock_drag_e2e.sh
            $<TARGET_FILE:corvantilex> $<TARGET_FILE:cvx_e2e_prepare>
            ${CVX_BIN_DIR}/Corvantilex_Languages.i18n)
  set_tests_properties(application_DockDragEndToEnd PROPERTIES TIMEOUT 180)
endif()
