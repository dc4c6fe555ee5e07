# Install.cmake -- what `cmake --install` puts in place: the public headers under
# include/pelbrix, the static libraries, the programs, the CMake package and pelbrix.pc (so that
# a program of one's own builds with find_package(pelbrix) or with pkg-config), the manual page,
# the bash completion and the licence.
include(CMakePackageConfigHelpers)

# A program of one's own links the modules and the runner that gives it a machine and front ends.
add_library(pelbrix_all INTERFACE)
target_link_libraries(pelbrix_all INTERFACE grafix grafmath pc)
set_target_properties(pelbrix_all PROPERTIES EXPORT_NAME pelbrix)

# The static libraries in the order a linker needs them: each before the ones it calls. The
# window and the sound are not among them: they are the SDL plug-in, loaded at run time.
set(PELBRIX_LINK_ORDER grafix grafmath pc pc_headless pc_record pc_terminal pc_machine pc_view)
set(PELBRIX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pelbrix)

# Every library carries the project's name once installed next to others.
set_target_properties(pc_machine PROPERTIES OUTPUT_NAME pelbrix_machine)
set_target_properties(pc_view PROPERTIES OUTPUT_NAME pelbrix_view)
set_target_properties(pc PROPERTIES OUTPUT_NAME pelbrix_run)
foreach(room headless record terminal)
  set_target_properties(pc_${room} PROPERTIES OUTPUT_NAME pelbrix_${room})
endforeach()
foreach(module grafix grafmath)
  set_target_properties(${module} PROPERTIES OUTPUT_NAME pelbrix_${module})
endforeach()
# Libraries built with the sanitizers need them in every program they are linked into.
set(PELBRIX_PC_SANITIZE)
if(PELBRIX_SANITIZE)
  set_property(TARGET pc_machine APPEND PROPERTY INTERFACE_LINK_OPTIONS $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  set(PELBRIX_PC_SANITIZE " -fsanitize=address,undefined")
endif()

# Headers under include/pelbrix; the targets' installed include path has both include (for
# <pelbrix/grafix.h>) and include/pelbrix (for "grafix.h").
set(PELBRIX_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/pelbrix)
install(FILES ${PELBRIX_PUBLIC_HEADERS} DESTINATION ${PELBRIX_INCLUDE_DIR})
install(TARGETS ${PELBRIX_LINK_ORDER} pelbrix_all EXPORT pelbrixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${PELBRIX_INCLUDE_DIR})
install(TARGETS pelbrix palette-chart lines plasma fire paint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The plug-ins, which the programs load when they open a window or play sound (SDL) and when they
# record a video (FFmpeg).
install(TARGETS pelbrix_sdl pelbrix_video LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pelbrix)

# The CMake package: the targets, and the dependencies found again with the build's own table.
install(EXPORT pelbrixTargets NAMESPACE pelbrix:: DESTINATION ${PELBRIX_PACKAGE_DIR})
set(PELBRIX_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pelbrix)
configure_package_config_file(cmake/pelbrixConfig.cmake.in ${PROJECT_BINARY_DIR}/pelbrixConfig.cmake
                              INSTALL_DESTINATION ${PELBRIX_PACKAGE_DIR} PATH_VARS PELBRIX_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelbrixConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pelbrixConfig.cmake ${PROJECT_BINARY_DIR}/pelbrixConfigVersion.cmake
              cmake/pelbrixDependencies.cmake
        DESTINATION ${PELBRIX_PACKAGE_DIR})

# pelbrix.pc, relocatable: its prefix is found from where the file lies, so that
# `cmake --install --prefix` anywhere gives a working file.
set(PELBRIX_PC_LIBS)
foreach(library IN LISTS PELBRIX_LINK_ORDER)
  get_target_property(name ${library} OUTPUT_NAME)
  string(APPEND PELBRIX_PC_LIBS " -l${name}")
endforeach()
string(STRIP "${PELBRIX_PC_LIBS}" PELBRIX_PC_LIBS)
file(RELATIVE_PATH PELBRIX_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PELBRIX_PC_PREFIX "${PELBRIX_PC_PREFIX}")
configure_file(cmake/pelbrix.pc.in ${PROJECT_BINARY_DIR}/pelbrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pelbrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES share/man/man1/pelbrix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES share/bash-completion/completions/pelbrix DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
