# The simulated instruments and the settings seeding as programs of their
# own, for the demonstration laboratory (scripts/demo) and for runs by hand.
add_executable(cvx_sim_instrument ${CMAKE_CURRENT_LIST_DIR}/programs/SimInstrument.cpp)
target_link_libraries(cvx_sim_instrument PRIVATE fakes)
add_executable(cvx_demo_prepare ${CMAKE_CURRENT_LIST_DIR}/programs/DemoPrepare.cpp)
target_link_libraries(cvx_demo_prepare PRIVATE fakes configuration)
