# Loading and unloading the library in a loop: a probe module linked to the
# library is dlopen'ed and dlclose'd by a program that does not link it, with
# worker threads that hold tokens and exit before and after each unload.
set(QRL_TOKEN_UNLOAD_DIR ${CMAKE_CURRENT_LIST_DIR}/unload)

add_library(QRLTokenProbe MODULE ${QRL_TOKEN_UNLOAD_DIR}/QRLTokenProbe.cpp)
target_link_libraries(QRLTokenProbe PRIVATE QRL::FunctionalityCore)

add_executable(test_QRLTokenUnload ${QRL_TOKEN_UNLOAD_DIR}/QRLTokenUnloadMain.cpp)
target_link_libraries(test_QRLTokenUnload PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(test_QRLTokenUnload QRLTokenProbe)
target_compile_definitions(test_QRLTokenUnload PRIVATE
  QRL_TOKEN_PROBE="$<TARGET_FILE:QRLTokenProbe>"
  QRL_CORE_SONAME="$<TARGET_SONAME_FILE_NAME:QRLFunctionalityCore>")
add_test(NAME TokenUnload.LoadUnloadLoop COMMAND test_QRLTokenUnload)
