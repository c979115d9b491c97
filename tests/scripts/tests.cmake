# The layering check that scripts/test runs over src/, against a small tree
# with each kind of breach.
add_test(NAME scripts_CheckLayers
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_layers_test.py ${CMAKE_SOURCE_DIR}/scripts/check_layers)
