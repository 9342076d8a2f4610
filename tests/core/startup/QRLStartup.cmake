# The state of the library right after it is loaded: a program of its own
# that links the library normally and does nothing with it before its tests
# run. Each test runs in a fresh process, so each sees a fresh load.
add_executable(test_QRLStartup ${CMAKE_CURRENT_LIST_DIR}/QRLStartupTest.cpp)
target_link_libraries(test_QRLStartup PRIVATE GTest::gtest_main QRL::FunctionalityCore
  Threads::Threads)
# The registry table and the configuration helpers of the library's tests.
target_include_directories(test_QRLStartup PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../QRLFunctionalityCore
  ${CMAKE_CURRENT_LIST_DIR}/../../support)
gtest_discover_tests(test_QRLStartup DISCOVERY_TIMEOUT 120)
set_property(GLOBAL APPEND PROPERTY QRL_GTEST_LISTS test_QRLStartup_TESTS)
