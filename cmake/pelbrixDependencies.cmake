# pelbrixDependencies.cmake -- what pelbrix's static libraries link against, in one table (SDL2
# is not among them: only the SDL plug-in links it, and programs load that at run time): the
# build finds them with it, the installed CMake package (which installs this file) finds them
# again with it, pelbrix.pc requires their pkg-config modules, and a missing one is reported by
# its Debian package.
#
#   CMake target         how it is found          pkg-config   Debian package
set(PELBRIX_DEPENDENCIES
  "PNG::PNG              PNG                      libpng       libpng-dev"
  "PkgConfig::GIFLIB     pkg-config:libgif7       libgif7      libgif-dev"
  "PkgConfig::TINFO      pkg-config:tinfo         tinfo        libncurses-dev"
  "Threads::Threads      Threads                  -            libc6-dev")

# Finds each dependency not yet found. Sets PELBRIX_MISSING to the Debian packages of those it
# cannot find and PELBRIX_PKGCONFIG_REQUIRES to the pkg-config modules of all of them.
macro(pelbrix_find_dependencies)
  set(PELBRIX_MISSING)
  set(PELBRIX_PKGCONFIG_REQUIRES)
  foreach(pelbrix_line IN LISTS PELBRIX_DEPENDENCIES)
    string(REGEX REPLACE " +" ";" pelbrix_fields "${pelbrix_line}")
    list(GET pelbrix_fields 0 pelbrix_target)
    list(GET pelbrix_fields 1 pelbrix_how)
    list(GET pelbrix_fields 2 pelbrix_module)
    list(GET pelbrix_fields 3 pelbrix_debian)
    if(NOT TARGET ${pelbrix_target})
      if(pelbrix_how MATCHES "^pkg-config:(.*)")
        set(pelbrix_pc_module ${CMAKE_MATCH_1})
        find_package(PkgConfig QUIET)
        string(REGEX REPLACE "^PkgConfig::" "" pelbrix_prefix ${pelbrix_target})
        if(PKG_CONFIG_FOUND)
          pkg_check_modules(${pelbrix_prefix} QUIET IMPORTED_TARGET ${pelbrix_pc_module})
        else()
          list(APPEND PELBRIX_MISSING pkg-config)
        endif()
      else()
        find_package(${pelbrix_how} QUIET)
      endif()
    endif()
    if(NOT TARGET ${pelbrix_target})
      list(APPEND PELBRIX_MISSING ${pelbrix_debian})
    endif()
    if(NOT pelbrix_module STREQUAL "-")
      string(APPEND PELBRIX_PKGCONFIG_REQUIRES " ${pelbrix_module}")
    endif()
  endforeach()
  string(STRIP "${PELBRIX_PKGCONFIG_REQUIRES}" PELBRIX_PKGCONFIG_REQUIRES)
  list(REMOVE_DUPLICATES PELBRIX_MISSING)
endmacro()
