# orvant_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI])
# A GoogleTest executable registered with CTest. GUI tests run on the offscreen Qt platform.
function(orvant_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  if(T_GUI AND NOT ORVANT_GUI)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ORVANT_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ORVANT_BIN_DIR="${ORVANT_BIN_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
