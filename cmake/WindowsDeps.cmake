# The libraries of the Windows build: what scripts/windows.sh built from Debian's source packages
# below KORVANE_WINDOWS_DEPS, and the header-only ones, whose Debian headers it links into
# KORVANE_WINDOWS_DEPS/include (the host's /usr/include itself must never reach the cross compiler).
set(KORVANE_WINDOWS_DEPS "" CACHE PATH "Where scripts/windows.sh installed the Windows libraries")
if(NOT KORVANE_WINDOWS_DEPS)
  message(FATAL_ERROR "KORVANE_WINDOWS_DEPS is not set: build for Windows with scripts/windows.sh")
endif()
list(APPEND CMAKE_PREFIX_PATH ${KORVANE_WINDOWS_DEPS})

# The header-only libraries get package files of their own, so that the same find_package calls
# serve both builds.
set(korvane_header_packages ${PROJECT_BINARY_DIR}/header-packages)
foreach(package nlohmann_json CLI11)
  string(TOLOWER ${package} lower)
  if(package STREQUAL "nlohmann_json")
    set(target nlohmann_json::nlohmann_json)
    file(STRINGS ${KORVANE_WINDOWS_DEPS}/include/nlohmann/detail/abi_macros.hpp version_lines
         REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) ")
  else()
    set(target CLI11::CLI11)
    file(STRINGS ${KORVANE_WINDOWS_DEPS}/include/CLI/Version.hpp version_lines
         REGEX "#define CLI11_VERSION_(MAJOR|MINOR|PATCH) ")
  endif()
  set(parts)
  foreach(line ${version_lines})
    string(REGEX REPLACE "^#define [A-Z0-9_]+ +([0-9]+).*$" "\\1" part "${line}")
    list(APPEND parts ${part})
  endforeach()
  list(JOIN parts "." version)
  file(WRITE ${korvane_header_packages}/${package}/${lower}-config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  target_include_directories(${target} INTERFACE ${KORVANE_WINDOWS_DEPS}/include)\n"
       "endif()\n")
  file(WRITE ${korvane_header_packages}/${package}/${lower}-config-version.cmake
       "set(PACKAGE_VERSION ${version})\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n"
       "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "endif()\n")
  set(${package}_DIR ${korvane_header_packages}/${package} CACHE PATH "" FORCE)
endforeach()
