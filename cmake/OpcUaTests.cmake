# The OPC UA bridge's tests: Node's test runner, the bridge against the test server. They need Node
# 20 to 22 and the bridge's packages (scripts/setup.sh installs both); the sanitizers add nothing to
# JavaScript, so their build leaves them out.
find_program(VOREL_NODE node)
set(VOREL_OPCUA_DIR ${CMAKE_SOURCE_DIR}/tools/opcua-bridge)
set(VOREL_OPCUA_READY OFF)
if(VOREL_NODE AND EXISTS ${VOREL_OPCUA_DIR}/node_modules/node-opcua)
  execute_process(COMMAND ${VOREL_NODE} -p "process.versions.node.split('.')[0]" OUTPUT_VARIABLE node_major
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(node_major GREATER_EQUAL 20 AND node_major LESS_EQUAL 22)
    set(VOREL_OPCUA_READY ON)
  endif()
endif()
if(NOT VOREL_OPCUA_READY)
  message(WARNING "Node 20-22 or tools/opcua-bridge/node_modules missing (scripts/setup.sh): OPC UA tests left out")
elseif(NOT VOREL_SANITIZE)
  file(GLOB opcua_node_tests CONFIGURE_DEPENDS ${VOREL_OPCUA_DIR}/test/*.test.js)
  foreach(test_file IN LISTS opcua_node_tests)
    get_filename_component(name ${test_file} NAME_WE)
    add_test(NAME opcua_bridge.${name} COMMAND ${VOREL_NODE} --test ${test_file} WORKING_DIRECTORY ${VOREL_OPCUA_DIR})
    set_tests_properties(opcua_bridge.${name} PROPERTIES TIMEOUT 300 LABELS opcua)
  endforeach()
endif()
