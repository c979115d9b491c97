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
find_program(CVX_XDOTOOL xdotool)
# cvx_e2e_test(<name> <script> <timeout> [more arguments]): runs the script of
# e2e/ with the program, the preparing program and the catalogue (then the
# more arguments), when xvfb-run and xwininfo are there.
function(cvx_e2e_test name script timeout)
  if(CVX_XVFB_RUN AND CVX_XWININFO)
    add_test(NAME ${name}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/${script}
              $<TARGET_FILE:corvantilex> $<TARGET_FILE:cvx_e2e_prepare>
              ${CVX_BIN_DIR}/Corvantilex_Languages.i18n ${ARGN})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} RUN_SERIAL TRUE)
  endif()
endfunction()
if(CVX_IMPORT)
  cvx_e2e_test(application_OpenFileEndToEnd open_file_e2e.sh 150 ${CVX_BIN_DIR}/e2e_screenshot.png)
endif()
# Dragging the floating spectrum window onto the dock panel, with the mouse
# driven by xdotool.
if(CVX_IMPORT AND CVX_XDOTOOL)
  cvx_e2e_test(application_DockDragEndToEnd dock_drag_e2e.sh 180)
endif()
# Leaving the real program every way a user does (File > Exit, Ctrl+Q; the
# spectrum window docked, floating, closed; the About box open): each run
# must end by itself with status 0.
if(CVX_XDOTOOL)
  cvx_e2e_test(application_ExitEndToEnd exit_e2e.sh 240)
  # ... also while the registration service keeps its answer back.
  cvx_e2e_test(application_ExitWhileListReadEndToEnd exit_pending_e2e.sh 120
               $<TARGET_FILE:cvx_demo_prepare> ${CMAKE_SOURCE_DIR}/tests/fakes/python/regserver_standin.py
               ${CVX_STANDIN_PY_DIR})
endif()
# The demonstration laboratory as a user starts it (scripts/demo on this
# build): both simulated instruments listed, a download from each charted.
if(CVX_XVFB_RUN AND CVX_XWININFO AND CVX_IMPORT AND CVX_XDOTOOL)
  add_test(NAME application_DemoEndToEnd
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/demo_e2e.sh ${CMAKE_SOURCE_DIR}/scripts/demo ${CMAKE_BINARY_DIR}
            ${CVX_BIN_DIR}/demo_screenshot.png)
  # It drives a whole laboratory by keyboard and window positions: alone,
  # so a busy machine cannot take its clicks and keys out of order.
  set_tests_properties(application_DemoEndToEnd PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
# Keys typed through the window system (modal blocking applies to them).
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(_t application_EndToEndInstrument_test application_DoseCoefficients_test)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE Qt6::Test)
  endif()
endforeach()
# The chart tab's layout checks once more on the X platform under Xvfb, with
# the fonts, style and screen a user's X session gives the program.
if(CVX_XVFB_RUN)
  add_test(NAME application_ChartLayoutOnX
    COMMAND ${CVX_XVFB_RUN} -a -s "-screen 0 800x600x24"
            env QT_QPA_PLATFORM=xcb $<TARGET_FILE:application_MainWindowLayout_test>
            --gtest_filter=*ChartTab*:*SmallScreens*)
  add_test(NAME evaluation_ChartFrameLayoutOnX
    COMMAND ${CVX_XVFB_RUN} -a -s "-screen 0 800x600x24"
            env QT_QPA_PLATFORM=xcb $<TARGET_FILE:evaluation_FrmChart_test>
            --gtest_filter=NarrowChartTest.*)
  # xvfb-run -a picks a free display by looking: two at once may pick the same.
  set_tests_properties(application_ChartLayoutOnX evaluation_ChartFrameLayoutOnX PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
endif()
