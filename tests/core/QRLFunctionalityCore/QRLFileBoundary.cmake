# The open flags and the piece buffers of the file transfers, seen where
# they leave the library: a program of its own replaces QRL::openU and the
# array forms of operator new, so the other tests keep the real ones.
add_executable(test_QRLFileBoundary ${CMAKE_CURRENT_LIST_DIR}/boundary/QRLFileBoundaryTest.cpp)
target_link_libraries(test_QRLFileBoundary PRIVATE GTest::gtest_main QRL::FunctionalityCore
  ${CMAKE_DL_LIBS})
gtest_discover_tests(test_QRLFileBoundary DISCOVERY_TIMEOUT 120)
set_property(GLOBAL APPEND PROPERTY QRL_GTEST_LISTS test_QRLFileBoundary_TESTS)
