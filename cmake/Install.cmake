# Installation: the libraries, their headers under include/voreltrend/<folder>/, the programs, and
# an exported CMake package so that find_package(VorelTrend) works against an installed tree.
# The button pictures are installed by Assets.cmake.
include(CMakePackageConfigHelpers)

set(VOREL_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VorelTrend)

set_target_properties(VorelTrendShiftStore PROPERTIES EXPORT_NAME ShiftStore)
set_target_properties(VorelTrendPgStore PROPERTIES EXPORT_NAME PgStore)
set(VOREL_INSTALL_TARGETS VorelTrend VorelTrendShiftStore VorelTrendPgStore)
if(VOREL_WITH_QT AND TARGET VorelTrendQt)
  set_target_properties(VorelTrendQt PROPERTIES EXPORT_NAME Qt)
  list(APPEND VOREL_INSTALL_TARGETS VorelTrendQt)
endif()
install(TARGETS ${VOREL_INSTALL_TARGETS}
  EXPORT VorelTrendTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(app IN ITEMS trendhost trendpanel trendrecorder)
  if(TARGET ${app})
    install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Headers keep their folders, so that "qt/trend_widget.h" resolves below include/voreltrend. Only
# the public interface is installed: the platform's types, the shared module a host registers its
# components with, the control's interface, the stores and the Qt host's widget and tools. The
# control's subsystems (acquisition, chart, navigation) and the Qt host's machinery stay inside.
set(VOREL_HEADER_FOLDERS platform services control shiftstore pgstore)
foreach(folder IN LISTS VOREL_HEADER_FOLDERS)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/voreltrend/${folder}
    FILES_MATCHING PATTERN "*.h")
endforeach()
if(VOREL_WITH_QT)
  set(VOREL_QT_PUBLIC_HEADERS trend_widget message_mode qt_host first_paint qt_components store_ranges
                              own_data_store chart_tools chart_export trend_readout trend_legend)
  list(TRANSFORM VOREL_QT_PUBLIC_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/src/qt/)
  list(TRANSFORM VOREL_QT_PUBLIC_HEADERS APPEND .h)
  install(FILES ${VOREL_QT_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/voreltrend/qt)
endif()

install(EXPORT VorelTrendTargets
  NAMESPACE VorelTrend::
  DESTINATION ${VOREL_CMAKE_INSTALL_DIR})

set(VOREL_CONFIG_WITH_QT ${VOREL_WITH_QT})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VorelTrendConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VorelTrendConfig.cmake
  INSTALL_DESTINATION ${VOREL_CMAKE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VorelTrendConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VorelTrendConfig.cmake ${CMAKE_BINARY_DIR}/VorelTrendConfigVersion.cmake
  DESTINATION ${VOREL_CMAKE_INSTALL_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/docs/embedding.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# The OPC UA bridge beside the programs, where the collector looks for it: its program, its own
# modules and the lockfile. Its Node packages are not carried: `npm ci` (or its setup.sh) in the
# installed folder fetches exactly the locked versions (docs/opcua.md).
if(TARGET trendrecorder)
  set(VOREL_BRIDGE_SOURCE ${CMAKE_SOURCE_DIR}/tools/opcua-bridge)
  set(VOREL_BRIDGE_DESTINATION ${CMAKE_INSTALL_DATADIR}/voreltrend/opcua-bridge)
  install(FILES ${VOREL_BRIDGE_SOURCE}/bridge.js ${VOREL_BRIDGE_SOURCE}/package.json
                ${VOREL_BRIDGE_SOURCE}/package-lock.json
          DESTINATION ${VOREL_BRIDGE_DESTINATION})
  install(PROGRAMS ${VOREL_BRIDGE_SOURCE}/setup.sh DESTINATION ${VOREL_BRIDGE_DESTINATION})
  install(DIRECTORY ${VOREL_BRIDGE_SOURCE}/lib/ DESTINATION ${VOREL_BRIDGE_DESTINATION}/lib
          FILES_MATCHING PATTERN "*.js")
endif()
