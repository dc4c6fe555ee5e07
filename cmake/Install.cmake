# Install.cmake -- what `cmake --install` puts in place: the headers of the modules and of the
# emulated PC, their static libraries, the programs, and the pelbrix CMake package, so that a
# program of one's own builds with find_package(pelbrix) and links pelbrix::pelbrix.
include(CMakePackageConfigHelpers)

# A program of one's own links the modules and the runner that gives it a machine and front ends.
add_library(pelbrix_all INTERFACE)
target_link_libraries(pelbrix_all INTERFACE grafix grafmath pc)
set_target_properties(pelbrix_all PROPERTIES EXPORT_NAME pelbrix)

set(PELBRIX_LIBRARIES grafix grafmath pc_view pc_machine pc_headless pc_record pc_terminal pc pelbrix_all)
set(PELBRIX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pelbrix)

# The emulated PC's libraries carry the project's name once installed next to others.
set_target_properties(pc_machine PROPERTIES OUTPUT_NAME pelbrix_machine)
set_target_properties(pc_view PROPERTIES OUTPUT_NAME pelbrix_view)
set_target_properties(pc PROPERTIES OUTPUT_NAME pelbrix_run)
foreach(room headless record terminal)
  set_target_properties(pc_${room} PROPERTIES OUTPUT_NAME pelbrix_${room})
endforeach()
# Libraries built with the sanitizers need them in every program they are linked into.
if(PELBRIX_SANITIZE)
  set_property(TARGET pc_machine APPEND PROPERTY INTERFACE_LINK_OPTIONS $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

# The targets' installed include path is `include` (their INSTALL_INTERFACE).
install(FILES src/grafix/grafix.h src/grafmath/grafmath.h src/pc/pc.h DESTINATION include)
install(TARGETS ${PELBRIX_LIBRARIES} EXPORT pelbrixTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS pelbrix palette-chart lines RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The SDL plug-in, which the programs load when they open a window or play sound.
install(TARGETS pelbrix_sdl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pelbrix)

install(EXPORT pelbrixTargets NAMESPACE pelbrix:: DESTINATION ${PELBRIX_PACKAGE_DIR})
set(PELBRIX_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pelbrix)
configure_package_config_file(cmake/pelbrixConfig.cmake.in ${PROJECT_BINARY_DIR}/pelbrixConfig.cmake
                              INSTALL_DESTINATION ${PELBRIX_PACKAGE_DIR} PATH_VARS PELBRIX_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelbrixConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pelbrixConfig.cmake ${PROJECT_BINARY_DIR}/pelbrixConfigVersion.cmake
        DESTINATION ${PELBRIX_PACKAGE_DIR})
