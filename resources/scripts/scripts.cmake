# Python scripts the program runs in its embedded engine live next to the
# executable.
set(_cvx_script_out ${CVX_BIN_DIR}/ical2strings.py)
add_custom_command(OUTPUT ${_cvx_script_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CVX_BIN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/ical2strings.py ${_cvx_script_out}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ical2strings.py
  VERBATIM)
add_custom_target(cvx_scripts ALL DEPENDS ${_cvx_script_out})
add_dependencies(cvx_runtime_files cvx_scripts)
