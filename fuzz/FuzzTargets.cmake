# What every fuzz target and its replay test link: the plain C++ layers that exist in this build.
# A target uses what it needs of them; the linker drops the rest.
function(korvane_fuzz_libraries out)
  set(libs)
  foreach(lib korvane_util korvane_device korvane_platform korvane_transport korvane_protocols korvane_dh korvane_moi korvane_onvif korvane_texts korvane_settings korvane_core)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# fuzz/<name>_fuzz.cpp, one file per decoder of outside input; its seeds and saved findings live in
# fuzz/corpus/<name>_fuzz/.
file(GLOB KORVANE_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
set(KORVANE_FUZZ_CORPUS_DIR ${CMAKE_CURRENT_LIST_DIR}/corpus)
