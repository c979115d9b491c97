# The default report template, kept as XML sources and zipped at build time
# into Templates/ next to the executable.
file(GLOB_RECURSE CVX_TMP_REPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/templates/tmp-report/*)
add_custom_command(OUTPUT ${CVX_BIN_DIR}/Templates/tmp-report.xlsx
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CVX_BIN_DIR}/Templates
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/resources/templates/make_xlsx.py
          ${CMAKE_SOURCE_DIR}/resources/templates/tmp-report ${CVX_BIN_DIR}/Templates/tmp-report.xlsx
  DEPENDS ${CVX_TMP_REPORT_SOURCES} ${CMAKE_SOURCE_DIR}/resources/templates/make_xlsx.py
  VERBATIM)
# The same template in German, used while the program runs in German.
add_custom_command(OUTPUT ${CVX_BIN_DIR}/Templates/tmp-report-de.xlsx
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CVX_BIN_DIR}/Templates
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/resources/templates/make_xlsx.py
          ${CMAKE_SOURCE_DIR}/resources/templates/tmp-report ${CVX_BIN_DIR}/Templates/tmp-report-de.xlsx
          ${CMAKE_SOURCE_DIR}/resources/templates/tmp-report-de.json
  DEPENDS ${CVX_TMP_REPORT_SOURCES} ${CMAKE_SOURCE_DIR}/resources/templates/make_xlsx.py
          ${CMAKE_SOURCE_DIR}/resources/templates/tmp-report-de.json
  VERBATIM)
add_custom_target(cvx_report_template ALL
  DEPENDS ${CVX_BIN_DIR}/Templates/tmp-report.xlsx ${CVX_BIN_DIR}/Templates/tmp-report-de.xlsx)
add_dependencies(cvx_runtime_files cvx_report_template)
