# The libraries of the Windows build: what scripts/windows.sh built from Debian's source packages
# below KORVANE_WINDOWS_DEPS, and the header-only ones, whose Debian headers it links into
# KORVANE_WINDOWS_DEPS/include (the host's /usr/include itself must never reach the cross compiler).
set(KORVANE_WINDOWS_DEPS "" CACHE PATH "Where scripts/windows.sh installed the Windows libraries")
if(NOT KORVANE_WINDOWS_DEPS)
  message(FATAL_ERROR "KORVANE_WINDOWS_DEPS is not set: build for Windows with scripts/windows.sh")
endif()
list(APPEND CMAKE_PREFIX_PATH ${KORVANE_WINDOWS_DEPS})
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KORVANE_WINDOWS_DEPS}/include)
endif()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 INTERFACE ${KORVANE_WINDOWS_DEPS}/include)
endif()
