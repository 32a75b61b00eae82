# The button pictures: drawn at build time by tools/make_button_pictures into <build>/assets, found
# there by the library in the build tree, and installed to <datadir>/voreltrend/pictures.

find_path(VOREL_GIF_INCLUDE_DIR gif_lib.h)
find_library(VOREL_GIF_LIBRARY gif)
set(VOREL_PICTURE_BUILD_ROOT ${CMAKE_BINARY_DIR}/assets)
set(VOREL_PICTURE_INSTALL_ROOT ${CMAKE_INSTALL_FULL_DATADIR}/voreltrend/pictures)

# From the library's folder, for an installed tree that was moved to another prefix.
file(RELATIVE_PATH VOREL_PICTURE_ROOT_FROM_LIBRARY ${CMAKE_INSTALL_FULL_LIBDIR} ${VOREL_PICTURE_INSTALL_ROOT})

# The path resolution of the shared module finds the pictures with these.
target_compile_definitions(VorelServices PRIVATE
  VOREL_INSTALLED_PICTURE_ROOT="${VOREL_PICTURE_INSTALL_ROOT}"
  VOREL_PICTURE_ROOT_FROM_LIBRARY="${VOREL_PICTURE_ROOT_FROM_LIBRARY}"
  VOREL_BUILD_PICTURE_ROOT="${VOREL_PICTURE_BUILD_ROOT}")

if(NOT VOREL_GIF_INCLUDE_DIR OR NOT VOREL_GIF_LIBRARY)
  message(WARNING "giflib not found: the button pictures are not built (the control shows its load messages)")
  return()
endif()

add_executable(make_button_pictures ${CMAKE_SOURCE_DIR}/tools/make_button_pictures.cpp)
target_include_directories(make_button_pictures PRIVATE ${VOREL_GIF_INCLUDE_DIR})
target_link_libraries(make_button_pictures PRIVATE ${VOREL_GIF_LIBRARY})

set(VOREL_PICTURE_FILES "")
foreach(class IN ITEMS 800 1024 1280)
  foreach(key IN ITEMS _ZoomPlus_ _ZoomMinus_ _Left_ _Right_ _Actual_)
    list(APPEND VOREL_PICTURE_FILES ${VOREL_PICTURE_BUILD_ROOT}/Standard/VorelTrend/VorelTrend${key}${class}.gif)
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${VOREL_PICTURE_FILES}
  COMMAND make_button_pictures ${VOREL_PICTURE_BUILD_ROOT}
  DEPENDS make_button_pictures
  COMMENT "Drawing the button pictures"
  VERBATIM)
add_custom_target(button_pictures ALL DEPENDS ${VOREL_PICTURE_FILES})
# Whoever links the control finds the pictures in place.
add_dependencies(VorelTrend button_pictures)

install(DIRECTORY ${VOREL_PICTURE_BUILD_ROOT}/Standard
  DESTINATION ${CMAKE_INSTALL_DATADIR}/voreltrend/pictures
  FILES_MATCHING PATTERN "*.gif")
