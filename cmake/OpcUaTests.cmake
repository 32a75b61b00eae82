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

# The collector with its bridge against the test server, through the store and a reload by trendhost.
file(GLOB opcua_collect_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/trendrecorder/opcua/*.cpp)
if(VOREL_OPCUA_READY AND opcua_collect_sources AND TARGET VorelCollector AND TARGET trendhost)
  add_executable(test_opcua_collect ${opcua_collect_sources})
  target_include_directories(test_opcua_collect PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_opcua_collect PRIVATE VorelCollector GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_opcua_collect PRIVATE VOREL_BINARY_DIR="${CMAKE_BINARY_DIR}"
                             VOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VOREL_NODE="${VOREL_NODE}")
  gtest_discover_tests(test_opcua_collect DISCOVERY_TIMEOUT 60 PROPERTIES LABELS opcua
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  add_dependencies(test_opcua_collect trendrecorder trendhost)
endif()
