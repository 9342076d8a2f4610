# The soak of the shared cache file: a program of its own, run for as long
# as asked by scripts/soak (and for 20 seconds by scripts/test). CTest runs
# it for a few seconds only, so that it keeps building and running.
add_executable(qrl_cache_soak ${CMAKE_CURRENT_LIST_DIR}/QRLCacheSoak.cpp)
target_link_libraries(qrl_cache_soak PRIVATE QRL::FunctionalityCore GTest::gtest)
target_include_directories(qrl_cache_soak PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support
  ${CMAKE_CURRENT_LIST_DIR}/../core/QRLCore)
add_test(NAME CacheSoak.Short COMMAND qrl_cache_soak --seconds 4 --seed 1)
set_tests_properties(CacheSoak.Short PROPERTIES TIMEOUT 180)
