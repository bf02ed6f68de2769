# orvant_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI])
# A GoogleTest executable registered with CTest. GUI tests run on the offscreen Qt platform.
function(orvant_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  if(T_GUI AND NOT ORVANT_GUI)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ORVANT_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ORVANT_BIN_DIR="${ORVANT_BIN_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# orvant_area_tests(area LIBS libs... [GUI_LIBS libs...] [SKIP names...])
# Every test_<name>.cpp of the calling folder becomes the test program <area>_<name>;
# test_gui_*.cpp are linked with GUI_LIBS and built only with the GUI. Names listed in
# SKIP are left to the caller.
function(orvant_area_tests area)
  cmake_parse_arguments(A "" "" "LIBS;GUI_LIBS;SKIP" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" n ${n})
    if(n IN_LIST A_SKIP)
      continue()
    endif()
    if(n MATCHES "^gui_")
      orvant_add_test(${area}_${n} GUI SOURCES ${src} LIBS ${A_GUI_LIBS})
    else()
      orvant_add_test(${area}_${n} SOURCES ${src} LIBS ${A_LIBS})
    endif()
  endforeach()
endfunction()
